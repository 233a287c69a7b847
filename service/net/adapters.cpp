/*
 * Looks up the tunnel adapter in the interface table and reports its traffic, its health and
 * whether it has gone. Traffic and health first turn the alias into a LUID and then read that row,
 * so an adapter that vanishes between the two reads is treated as an unreadable row. No lookup is
 * remembered between calls, and failed reads become empty, zero or text results.
 */
#include "service/net/adapters.h"

#include <vector>

#include "service/common/clock.h"
#include "service/common/duration.h"
#include "service/common/log.h"
#include "service/common/settings.h"
#include "service/common/text_format.h"

namespace brenvik {

std::optional<Luid> adapterLUID(NetStack& stack) {
  const auto rows = stack.interfaces();
  if (!rows) return std::nullopt;
  for (const auto& row : rows.value()) {
    if (row.alias == kTunnelAdapterName) return row.luid;
  }
  return std::nullopt;
}

Traffic adapterTraffic(NetStack& stack) {
  const auto luid = adapterLUID(stack);
  if (!luid) return {};
  const auto row = stack.interfaceRow(*luid);
  if (!row) return {};
  return {row.value().inOctets, row.value().outOctets};
}

std::string adapterHealth(NetStack& stack) {
  const auto luid = adapterLUID(stack);
  if (!luid) return "adapter MISSING";
  const auto row = stack.interfaceRow(*luid);
  if (!row) return "adapter unreadable: " + row.error().message();
  const InterfaceRow& adapter = row.value();
  const std::string state = adapter.operStatus == kOperStatusUp
                                ? std::string("up")
                                : fmt::format("NOT UP ({})", adapter.operStatus);
  return fmt::format("adapter {} mtu {}", state, adapter.mtu);
}

std::string zelmorAdapters(NetStack& stack) {
  const auto rows = stack.interfaces();
  if (!rows) return rows.error().message();
  std::vector<std::string> found;
  for (const auto& row : rows.value()) {
    // The space keeps the two fields apart, so an alias ending in "zel" and a description starting
    // with "mor" do not match together.
    if (asciiLower(row.alias + " " + row.description).find("zelmor") == std::string::npos) continue;
    found.push_back(fmt::format("{} ({}) status={} luid={}", quote(row.alias), row.description,
                                row.operStatus, hexText(row.luid)));
  }
  return found.empty() ? std::string("none") : joinText(found, "; ");
}

void waitAdapterGone(NetStack& stack) {
  // An unreadable table looks the same as an absent adapter, so it ends the wait as well, here and
  // in the loop.
  if (!adapterLUID(stack)) return;
  Clock& clock = serviceClock();
  const Timing timing = Settings::timing();
  const SteadyTime start = clock.now();
  // The limit is tested before each sleep, so the wait can overrun it by a part of one gap: with a
  // limit of 1000 ms and a gap of 300 ms, the last check comes at about 1200 ms.
  while (clock.now() - start < timing.adapterGoneMax) {
    clock.sleepFor(timing.adapterGonePoll);
    if (!adapterLUID(stack)) {
      logf("old adapter went away after {} ms", wholeMilliseconds(clock.now() - start));
      return;
    }
  }
  // Running out of time is logged but not returned, so the caller goes on either way.
  logf("OLD ADAPTER STILL THERE after {} s: {}",
       std::chrono::duration_cast<std::chrono::seconds>(timing.adapterGoneMax).count(),
       zelmorAdapters(stack));
}

}  // namespace brenvik

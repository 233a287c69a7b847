#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/platform/net_stack.h"

// Lookups of the tunnel adapter, found only by its exact, case-sensitive alias "Zelmor".
namespace brenvik {

inline constexpr const char* kTunnelAdapterName = "Zelmor";

// The LUID of the first interface named exactly "Zelmor"; nothing when there is none or the
// interface table cannot be read.
std::optional<Luid> adapterLUID(NetStack& stack);

struct Traffic {
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
};

// The adapter's octet counters; 0 and 0 when it is absent or its row cannot be read.
Traffic adapterTraffic(NetStack& stack);

// "adapter MISSING", "adapter unreadable: <error>", or "adapter up mtu 1280" /
// "adapter NOT UP (2) mtu 1280".
std::string adapterHealth(NetStack& stack);

// Every interface whose alias or description holds "zelmor" in any case, as
// "<quoted alias> (<description>) status=<n> luid=<hex>" joined by "; ", or "none".
std::string zelmorAdapters(NetStack& stack);

// Before a start: waits (on the service clock, at most the timing table's adapterGoneMax) for a
// left-over "Zelmor" adapter to disappear, and logs how that ended.
void waitAdapterGone(NetStack& stack);

}  // namespace brenvik

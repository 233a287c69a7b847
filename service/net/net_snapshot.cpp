/*
 * Renders the state of the network as text, section by section, into one string. netSnapshot reads
 * the interface table, hands its rows to writeInterfaces and a map of aliases to writeRoutes, once
 * for each family, then adds the adapters and the internet path. The sections come from separate
 * queries, so they can disagree when the network changes in between.
 */
#include "service/net/net_snapshot.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "service/common/text_format.h"
#include "service/net/adapters.h"
#include "service/net/internet_path.h"
#include "service/net/pinned_set.h"

namespace brenvik {

namespace {

// A route can name an interface that is not in the map, as when the interface table could not be
// read; its LUID in hex then takes the place of the alias.
std::string interfaceName(const std::map<Luid, std::string>& aliases, Luid luid) {
  const auto found = aliases.find(luid);
  return found != aliases.end() ? found->second : "luid " + hexText(luid);
}

void writeInterfaces(NetStack& stack, const std::vector<InterfaceRow>& rows, std::string& out) {
  std::map<Luid, std::vector<std::string>> kept;
  // If the addresses cannot be read, `kept` stays empty: software interfaces other than the tunnel
  // then drop out of the list, and hardware ones show an empty addr line.
  if (const auto addresses = stack.unicastAddresses(std::nullopt)) {
    for (const auto& entry : addresses.value()) {
      if (entry.address.address().isLinkLocalUnicast()) continue;
      kept[entry.luid].push_back(fmt::format("{}/{}", entry.address.address(), entry.address.bits()));
    }
  }
  out += "interfaces (up):\n";
  for (const InterfaceRow& row : rows) {
    const auto addresses = kept.find(row.luid);
    const bool hasAddresses = addresses != kept.end() && !addresses->second.empty();
    if (row.operStatus != kOperStatusUp || row.type == kIfTypeSoftwareLoopback) continue;
    // Hardware and the tunnel are listed even without an address. Another software interface needs
    // one that is not link-local, so an adapter holding only fe80::1 is left out.
    if (!row.hardware && row.alias != kTunnelAdapterName && !hasAddresses) continue;
    std::uint32_t mtu = row.mtu;
    std::string metric4 = "-";
    if (const auto settings = stack.ipInterface(row.luid, Family::v4)) {
      // The IPv4 MTU, when it is not zero, takes precedence over the one in the interface row.
      if (settings.value().nlMtu != 0) mtu = settings.value().nlMtu;
      metric4 = std::to_string(settings.value().metric);
    }
    out += fmt::format("  {} ({}) type={} mtu={} metric4={} speed={}Mbit\n", quote(row.alias),
                       row.description, row.type, mtu, metric4, row.receiveLinkSpeed / 1'000'000);
    out += fmt::format("    addr: {}\n", hasAddresses ? joinText(addresses->second, ", ") : std::string());
    if (const auto dns = stack.dnsServers(row.luid); dns && !dns.value().empty()) {
      out += fmt::format("    dns: {}\n", joinText(dns.value(), ", "));
    }
  }
}

void writeRoutes(NetStack& stack, Family family, const std::map<Luid, std::string>& aliases,
                 std::optional<Luid> tunnel, std::string& out) {
  const auto routes = stack.routes(family);
  if (!routes) {
    out += fmt::format("routes ({}): {}\n", static_cast<int>(family), routes.error());
    return;
  }
  const int hostBits = family == Family::v4 ? 32 : 128;
  // The metric is asked for once per interface, however many routes share it. A failed query is
  // remembered too, as nullopt, and adds 0 to the total.
  std::map<Luid, std::optional<std::uint32_t>> interfaceMetrics;
  std::vector<std::string> lines;
  for (const RouteRow& route : routes.value()) {
    const int bits = route.destination.bits();
    const bool onTunnel = tunnel && route.luid == *tunnel;
    const bool pinned = bits == hostBits && !onTunnel && pinnedHere(route.destination);
    if (bits > 1 && !onTunnel && !pinned) continue;
    auto metric = interfaceMetrics.find(route.luid);
    if (metric == interfaceMetrics.end()) {
      const auto settings = stack.ipInterface(route.luid, family);
      metric = interfaceMetrics
                   .emplace(route.luid,
                            settings ? std::optional<std::uint32_t>(settings.value().metric) : std::nullopt)
                   .first;
    }
    const std::uint64_t total = std::uint64_t{route.metric} + metric->second.value_or(0);
    lines.push_back(fmt::format("  {} via {} {} metric {}", padRight(route.destination.toString(), 22),
                                padRight(route.nextHop.toString(), 26),
                                padRight(quote(interfaceName(aliases, route.luid)), 18), total));
  }
  // Sorted as text, so the output does not depend on the order of the table and two snapshots can
  // be compared line by line.
  std::sort(lines.begin(), lines.end());
  out += fmt::format("routes {} (default, Zelmor, pinned):\n{}\n", family == Family::v4 ? "IPv4" : "IPv6",
                     joinText(lines, "\n"));
}

}  // namespace

std::string netSnapshot(NetStack& stack) {
  std::string out;
  std::map<Luid, std::string> aliases;
  std::vector<InterfaceRow> rows;
  // On failure `rows` and `aliases` stay empty and the later sections are still written, with
  // LUIDs in place of names.
  if (auto table = stack.interfaces()) {
    rows = std::move(table).value();
    for (const auto& row : rows)
      aliases.emplace(row.luid, row.alias);
  } else {
    out += fmt::format("interfaces: {}\n", table.error());
  }
  writeInterfaces(stack, rows, out);

  const std::optional<Luid> tunnel = adapterLUID(stack);
  writeRoutes(stack, Family::v4, aliases, tunnel, out);
  writeRoutes(stack, Family::v6, aliases, tunnel, out);

  out += fmt::format("Zelmor adapters (any state): {}\n", zelmorAdapters(stack));

  if (const auto path = defaultPhysical(stack)) {
    out += fmt::format("internet via: {} gateway {}\n", quote(interfaceName(aliases, path.value().luid)),
                       path.value().gateway);
  } else {
    out += fmt::format("internet via: {}\n", path.error());
  }
  return out;
}

}  // namespace brenvik

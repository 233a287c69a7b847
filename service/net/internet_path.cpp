/*
 * Scans the route table once and keeps the cheapest usable default route. defaultPhysical asks for
 * IPv4 only and turns an absent route into an error, and pathKey flattens that answer into one
 * text, so two calls can be compared for a change of interface or gateway.
 */
#include "service/net/internet_path.h"

#include <optional>

#include "service/common/text_format.h"
#include "service/net/adapters.h"

namespace brenvik {

Result<std::optional<InternetPath>> bestDefaultRoute(NetStack& stack, Family family) {
  const std::optional<Luid> tunnel = adapterLUID(stack);
  const auto routes = stack.routes(family);
  if (!routes) return routes.error();
  std::optional<InternetPath> best;
  std::uint64_t bestCost = 0;
  for (const RouteRow& route : routes.value()) {
    // Only a prefix of length 0 counts as a default route, so a /1 half is passed over. With no
    // tunnel LUID nothing is excluded as the tunnel's.
    if (route.destination.bits() != 0 || (tunnel && route.luid == *tunnel)) continue;
    if (!route.nextHop.valid() || route.nextHop.isUnspecified()) continue;
    const auto row = stack.interfaceRow(route.luid);
    if (!row || row.value().operStatus != kOperStatusUp) continue;
    // Summed in 64 bits so that two large metrics cannot wrap. Route metric 25 on an interface of
    // metric 10 costs 35, or 25 when the interface's settings cannot be read.
    std::uint64_t cost = route.metric;
    if (const auto settings = stack.ipInterface(route.luid, family)) cost += settings.value().metric;
    if (!best || cost < bestCost) {
      best = InternetPath{route.luid, route.nextHop.unmapped()};
      bestCost = cost;
    }
  }
  return best;
}

Result<InternetPath> defaultPhysical(NetStack& stack) {
  auto best = bestDefaultRoute(stack, Family::v4);
  if (!best) return best.error();
  if (!best.value()) return Error("no internet connection");
  return *best.value();
}

std::string pathKey(NetStack& stack) {
  const auto path = defaultPhysical(stack);
  if (!path) return "none";
  return fmt::format("{}/{}", hexText(path.value().luid), path.value().gateway);
}

}  // namespace brenvik

/*
 * Answers whether a connection can leave the simulated machine and by which interface. One call
 * takes a single snapshot of the network state, picks a route from it, builds an outbound packet
 * with that interface's address and has it judged by filters, world and tunnel server in turn.
 * Only a failed state read is returned as an error; an unreachable destination is an ordinary
 * result. The caller hands that result to count(), which books the octets on the chosen interface.
 */
#include "service/platform/sim/sim_egress.h"

#include <algorithm>

#include "service/platform/sim/filter_mirror.h"
#include "service/platform/sim/sim_token.h"
#include "service/platform/sim/sim_world.h"

namespace brenvik::sim {

namespace {

// The first address of the interface in the destination's family: the connection's own end.
IpAddress localAddress(const SimInterface& entry, Family family) {
  for (const IpPrefix& address : entry.addresses) {
    if (familyOf(address.address()) == family) return address.address();
  }
  // An interface without an address of this family still gives the packet a local end of the same
  // family as its remote end.
  return *IpAddress::parse(family == Family::v4 ? "0.0.0.0" : "::");
}

}  // namespace

const char* egressStateName(EgressState state) {
  switch (state) {
    case EgressState::live:
      return "live";
    case EgressState::noRoute:
      return "no route";
    case EgressState::blocked:
      return "blocked";
    case EgressState::serverSilent:
      return "server silent";
    case EgressState::offline:
      return "offline";
  }
  return "?";
}

std::optional<RouteRow> chooseRoute(const SimNetworkState& state, const IpAddress& destination) {
  const IpAddress address = destination.unmapped();
  const Family family = familyOf(address);
  std::optional<RouteRow> best;
  std::uint64_t bestCost = 0;
  for (const RouteRow& route : state.routes) {
    if (familyOf(route.destination.address()) != family || !route.destination.contains(address)) continue;
    const auto entry =
        std::find_if(state.interfaces.begin(), state.interfaces.end(),
                     [&](const SimInterface& candidate) { return candidate.row.luid == route.luid; });
    if (entry == state.interfaces.end() || entry->row.operStatus != kOperStatusUp) continue;
    const auto& settings = family == Family::v4 ? entry->ipv4 : entry->ipv6;
    if (!settings) continue;
    const std::uint64_t cost = std::uint64_t{route.metric} + settings->metric;
    const bool longer = best && route.destination.bits() > best->destination.bits();
    const bool cheaper = best && route.destination.bits() == best->destination.bits() && cost < bestCost;
    if (!best || longer || cheaper) {
      best = route;
      bestCost = cost;
    }
  }
  return best;
}

SimEgress::SimEgress(std::string dir) : _network(std::move(dir)) {}

PacketProcess SimEgress::ordinaryProgram() {
  const std::string path = "/usr/bin/zelmor-demo-program";
  return PacketProcess{ByteBlob(path.begin(), path.end()), tokenGroups(std::nullopt)};
}

Result<Egress> SimEgress::to(const IpAddress& destination, std::uint16_t port, std::uint8_t protocol) {
  return to(destination, port, protocol, ordinaryProgram());
}

Result<Egress> SimEgress::to(const IpAddress& destination, std::uint16_t port, std::uint8_t protocol,
                             const PacketProcess& program) {
  auto state = _network.state();
  if (!state) return state.error();
  const SimNetworkState& machine = state.value();
  Egress egress;
  const auto route = chooseRoute(machine, destination);
  if (!route) return egress;
  // Dereferenced without a check because chooseRoute returns only routes whose interface is in
  // this same snapshot.
  const SimInterface& entry =
      *std::find_if(machine.interfaces.begin(), machine.interfaces.end(),
                    [&](const SimInterface& candidate) { return candidate.row.luid == route->luid; });
  egress.luid = entry.row.luid;
  egress.alias = entry.row.alias;

  const std::string dir = _network.dir();
  Packet packet;
  packet.direction = Direction::outbound;
  packet.remote = destination.unmapped();
  packet.local = localAddress(entry, familyOf(packet.remote));
  packet.localPort = 50000;
  packet.remotePort = port;
  packet.protocol = protocol;
  packet.interface = entry.row.luid;
  packet.process = program;
  // The order decides which reason is reported: a blocked connection says so even when the world
  // is offline too. Loopback traffic stays inside the machine, so an offline world does not stop
  // it.
  if (classifyByMirror(dir, packet) == Verdict::block) {
    egress.state = EgressState::blocked;
  } else if (entry.row.type != kIfTypeSoftwareLoopback && SimWorld::read(dir).offline) {
    egress.state = EgressState::offline;
  } else if (entry.server && !entry.server->answers) {
    egress.state = EgressState::serverSilent;
  } else {
    egress.state = EgressState::live;
  }
  return egress;
}

Status SimEgress::count(const Egress& egress, std::uint64_t received, std::uint64_t sent) {
  if (egress.luid == 0 || (received == 0 && sent == 0)) return {};
  auto counted = _network.addTraffic(egress.luid, received, sent);
  if (!counted && counted.error().hasCode(kErrorNotFound)) return {};
  return counted;
}

}  // namespace brenvik::sim

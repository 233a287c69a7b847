#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/common/ip_address.h"
#include "service/common/result.h"
#include "service/platform/net_stack.h"
#include "service/platform/sim/filter_matching.h"
#include "service/platform/sim/sim_network.h"

namespace brenvik::sim {

// Why a connection leaves the machine or not.
enum class EgressState {
  live,          // the routes chose an interface, the filters permit it and the far end is reached
  noRoute,       // no route of an up interface leads to the destination
  blocked,       // the filters in force block the connection on the chosen interface
  serverSilent,  // the chosen interface is a tunnel adapter whose server does not answer
  offline,       // "world.json" says the machine's network reaches nothing
};

// "live", "no route", "blocked", "server silent", "offline".
const char* egressStateName(EgressState state);

struct Egress {
  EgressState state = EgressState::noRoute;
  Luid luid = 0;  // the interface the routes chose; 0 without a route
  std::string alias;
  bool live() const { return state == EgressState::live; }
};

// The route that carries a packet to `destination`: of the routes whose prefix holds it and whose
// interface is up and has the destination's family, the longest prefix, then the least route metric
// plus the interface's metric of that family, then the first in the table.
std::optional<RouteRow> chooseRoute(const SimNetworkState& state, const IpAddress& destination);

// The way out of the simulated machine for a connection that an ordinary program opens: the
// interface the routes choose, judged by the filters in force on the machine (their mirror), by
// the server behind a tunnel adapter (as its engine recorded it) and by the world ("world.json").
// Whoever plays the far end of such a connection (the demo world) asks it whether the connection
// arrives, and counts what it carried on that interface, as the interface's octet counters.
class SimEgress {
public:
  // The machine's folder is `dir`, or SimNetwork::defaultDir() at each call when it is empty.
  explicit SimEgress(std::string dir = {});

  // A connection of `program` (ordinaryProgram() when none is given) to destination:port over
  // `protocol` (6 TCP, 17 UDP).
  Result<Egress> to(const IpAddress& destination, std::uint16_t port, std::uint8_t protocol = 6);
  Result<Egress> to(const IpAddress& destination, std::uint16_t port, std::uint8_t protocol,
                    const PacketProcess& program);

  // Counts what a connection carried on its interface: `received` octets into the machine, `sent`
  // out of it. An interface that has gone meanwhile counts nothing.
  Status count(const Egress& egress, std::uint64_t received, std::uint64_t sent);

  // A program of the machine's user, without the service's identity.
  static PacketProcess ordinaryProgram();

private:
  SimNetwork _network;
};

}  // namespace brenvik::sim

#pragma once

#include <string>
#include <vector>

#include "service/platform/net_stack.h"
#include "service/platform/sim/sim_filter_engine.h"

namespace brenvik::testing {

inline constexpr Luid kEthernetLuid = 0x0006000000000001;

// A packet of another process (no service identity) through the physical interface.
sim::Packet probe(sim::Direction direction, const std::string& local, std::uint16_t localPort,
                  const std::string& remote, std::uint16_t remotePort, std::uint8_t protocol = 6,
                  Luid interface = kEthernetLuid);
sim::Packet ndpProbe(sim::Direction direction, std::uint8_t type, const std::string& remote);
sim::PacketProcess otherProcess();

// The kinds of traffic that the kill-switch table speaks of; each is a few packets.
enum class TrafficKind { internet, tunnel, loopback, dhcpNdp, localNetwork, service };
const char* trafficName(TrafficKind traffic);
std::vector<TrafficKind> allTraffic();
// The packets of one kind; for the tunnel kind, through `tunnel`.
std::vector<sim::Packet> packetsOf(TrafficKind traffic, Luid tunnel);

}  // namespace brenvik::testing

/*
 * Builds the sample packets that the firewall tests classify. Addresses given as text become a
 * packet that belongs to another program, and the neighbour-discovery variant adds an ICMPv6 type
 * to such a packet. The traffic kinds are then lists of these packets, and the service kind alone
 * swaps in the identity of the running test process. Packets are plain values built afresh on each
 * call, so a test may change its copies freely.
 */
#include "tests/service/firewall/firewall_probes.h"

namespace brenvik::testing {

sim::PacketProcess otherProcess() {
  const std::string path = "/usr/bin/browser";
  sim::PacketProcess process;
  // The application id is the raw bytes of the path, with no terminator.
  process.appId.assign(path.begin(), path.end());
  process.groups = sim::SimFilterEngine::thisProcess().groups;
  // The same token without the service's own group: another program of the machine.
  std::erase_if(process.groups,
                [](const TokenGroup& group) { return (group.attributes & kGroupOwner) != 0; });
  return process;
}

sim::Packet probe(sim::Direction direction, const std::string& local, std::uint16_t localPort,
                  const std::string& remote, std::uint16_t remotePort, std::uint8_t protocol,
                  Luid interface) {
  sim::Packet packet;
  packet.direction = direction;
  // Both texts must be valid IP literals, because the parse result is dereferenced at once.
  packet.local = *IpAddress::parse(local);
  packet.localPort = localPort;
  packet.remote = *IpAddress::parse(remote);
  packet.remotePort = remotePort;
  packet.protocol = protocol;
  packet.interface = interface;
  packet.process = otherProcess();
  return packet;
}

sim::Packet ndpProbe(sim::Direction direction, std::uint8_t type, const std::string& remote) {
  // Protocol 58 is ICMPv6, which has no ports, so both stay 0 and the type travels in its own
  // field. The filters express the same type through their local port condition.
  sim::Packet packet = probe(direction, "fe80::1", 0, remote, 0, 58);
  packet.icmpType = type;
  return packet;
}

const char* trafficName(TrafficKind traffic) {
  switch (traffic) {
    case TrafficKind::internet:
      return "internet";
    case TrafficKind::tunnel:
      return "tunnel";
    case TrafficKind::loopback:
      return "loopback";
    case TrafficKind::dhcpNdp:
      return "DHCP and NDP";
    case TrafficKind::localNetwork:
      return "local network";
    case TrafficKind::service:
      return "service";
  }
  return "?";
}

// The list is written by hand, so a new kind has to be added here as well as to the two switches.
std::vector<TrafficKind> allTraffic() {
  return {TrafficKind::internet, TrafficKind::tunnel,       TrafficKind::loopback,
          TrafficKind::dhcpNdp,  TrafficKind::localNetwork, TrafficKind::service};
}

std::vector<sim::Packet> packetsOf(TrafficKind traffic, Luid tunnel) {
  using sim::Direction;
  switch (traffic) {
    case TrafficKind::internet:
      return {probe(Direction::outbound, "192.168.1.20", 50000, "93.184.216.34", 443),
              probe(Direction::outbound, "192.168.1.20", 50001, "8.8.8.8", 53, 17),
              probe(Direction::outbound, "2001:db8::20", 50002, "2606:4700::1111", 443),
              probe(Direction::inbound, "192.168.1.20", 22, "203.0.113.9", 40000)};
    case TrafficKind::tunnel:
      // The outbound remotes repeat those of the internet kind, so the interface makes the
      // difference. The protocol is spelled out because it precedes the interface in the parameter
      // list.
      return {probe(Direction::outbound, "10.8.0.2", 50010, "93.184.216.34", 443, 6, tunnel),
              probe(Direction::outbound, "fd00::2", 50011, "2606:4700::1111", 443, 6, tunnel),
              probe(Direction::inbound, "10.8.0.2", 8080, "203.0.113.9", 40001, 6, tunnel)};
    case TrafficKind::loopback:
      // These keep the default Ethernet interface; the addresses alone mark them as loopback.
      return {probe(Direction::outbound, "127.0.0.1", 50020, "127.0.0.1", 8080),
              probe(Direction::inbound, "127.0.0.1", 8080, "127.0.0.1", 50021),
              probe(Direction::outbound, "::1", 50022, "::1", 8080)};
    case TrafficKind::dhcpNdp:
      // DHCP uses client port 68 and server port 67, DHCPv6 uses 546 and 547. The neighbour
      // solicitation (135) goes to the solicited-node group of fe80::9: ff02::1:ff followed by the
      // low 24 bits of the address, which gives ff02::1:ff00:9.
      return {probe(Direction::outbound, "0.0.0.0", 68, "255.255.255.255", 67, 17),
              probe(Direction::inbound, "192.168.1.20", 68, "192.168.1.1", 67, 17),
              probe(Direction::outbound, "fe80::1", 546, "ff02::1:2", 547, 17),
              probe(Direction::inbound, "fe80::1", 546, "fe80::9", 547, 17),
              ndpProbe(Direction::outbound, 133, "ff02::2"),
              ndpProbe(Direction::inbound, 134, "fe80::9"),
              ndpProbe(Direction::outbound, 135, "ff02::1:ff00:9"),
              ndpProbe(Direction::inbound, 136, "fe80::9")};
    case TrafficKind::localNetwork:
      return {probe(Direction::outbound, "192.168.1.20", 50030, "192.168.1.1", 53, 17),
              probe(Direction::outbound, "10.1.2.3", 50031, "10.1.2.4", 445),
              probe(Direction::outbound, "172.16.0.2", 50032, "172.31.255.1", 80),
              probe(Direction::inbound, "192.168.1.20", 8080, "192.168.1.30", 40002),
              probe(Direction::outbound, "fe80::1", 50033, "fe80::9", 8080),
              probe(Direction::outbound, "fd12::1", 50034, "fd12::9", 8080)};
    case TrafficKind::service: {
      std::vector<sim::Packet> packets{
          probe(Direction::outbound, "192.168.1.20", 50040, "93.184.216.34", 443),
          probe(Direction::outbound, "192.168.1.20", 50041, "8.8.8.8", 53, 17),
          probe(Direction::outbound, "2001:db8::20", 50042, "2606:4700::1111", 443)};
      // The remotes are those of the outbound internet packets, so a different verdict can come
      // only from the process. It is replaced afterwards because the probe helper fills in the
      // other program.
      for (sim::Packet& packet : packets)
        packet.process = sim::SimFilterEngine::thisProcess();
      return packets;
    }
  }
  return {};
}

}  // namespace brenvik::testing

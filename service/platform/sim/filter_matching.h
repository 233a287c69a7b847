#pragma once

#include <cstdint>
#include <vector>

#include "service/common/ip_address.h"
#include "service/platform/filter_platform.h"
#include "service/platform/net_stack.h"

// How the simulated filtering platform judges a packet: the packet as its filters see it, and the
// arbitration between the filters in force.
namespace brenvik::sim {

enum class Direction { outbound, inbound };

// Who owns a packet's socket, as the filters see it.
struct PacketProcess {
  ByteBlob appId;
  std::vector<TokenGroup> groups;
};

// One packet as the machine's local stack sees it: `local` is this machine's end.
struct Packet {
  Direction direction = Direction::outbound;
  IpAddress local;
  std::uint16_t localPort = 0;
  IpAddress remote;
  std::uint16_t remotePort = 0;
  std::uint8_t protocol = 6;  // TCP
  Luid interface = 0;
  PacketProcess process;
  // For ICMP (1) and ICMPv6 (58); the filters see them in the port fields.
  std::uint8_t icmpType = 0;
  std::uint8_t icmpCode = 0;
};

enum class Verdict { permit, block };

// Whether the condition's data type is one that its field takes on the layer.
bool conditionTypeFits(FilterLayer layer, const FilterCondition& condition);

// The verdict of `filters` (in the order they were added) on a packet. Within a sublayer the
// matching filter of highest weight decides, the first added winning a tie; across sublayers a
// block overrides a permit unless the permit cleared the action right. No filter: permit.
Verdict decideVerdict(const std::vector<const Filter*>& filters, const Packet& packet);

}  // namespace brenvik::sim

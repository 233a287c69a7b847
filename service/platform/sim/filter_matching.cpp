/*
 * Judges one packet against a list of filters. decideVerdict picks the packet's layer from its
 * direction and address family, drops each filter of another layer or with an unmet condition, and
 * keeps one winner per sublayer before it weighs the winners against each other. Every condition
 * goes through conditionMatches, which compares the variant's value with the matching packet
 * property. conditionTypeFits stands apart from that path: it tells whether a condition holds a
 * type its field can take, which the comparison of some fields relies on. Nothing here keeps
 * state, so a verdict depends on the arguments alone.
 */
#include "service/platform/sim/filter_matching.h"

#include <algorithm>
#include <map>
#include <utility>
#include <variant>

namespace brenvik::sim {

namespace {

bool isV6(FilterLayer layer) {
  return layer == FilterLayer::connectV6 || layer == FilterLayer::recvAcceptV6;
}

// The family comes from the remote address alone, and whatever is6() does not accept is put on a
// V4 layer.
FilterLayer layerOf(const Packet& packet) {
  const bool v6 = packet.remote.is6();
  if (packet.direction == Direction::outbound) return v6 ? FilterLayer::connectV6 : FilterLayer::connectV4;
  return v6 ? FilterLayer::recvAcceptV6 : FilterLayer::recvAcceptV4;
}

template <typename T>
bool holds(const ConditionValue& value) {
  return std::holds_alternative<T>(value);
}

std::uint32_t v4Number(const IpAddress& address) {
  const std::string_view b = address.bytes();
  std::uint32_t n = 0;
  for (char c : b)
    n = (n << 8) | static_cast<unsigned char>(c);
  return n;
}

// Callers test is6() first: the copy is bounded by the source, which must not exceed the 16 bytes
// of the target.
ByteArray16 v6Bytes(const IpAddress& address) {
  ByteArray16 bytes{};
  const std::string_view b = address.bytes();
  std::copy(b.begin(), b.end(), bytes.begin());
  return bytes;
}

bool isLoopback(const IpAddress& address) {
  if (address.is4()) return (v4Number(address) >> 24) == 127;
  if (address.is6()) return address == IpAddress::parse("::1");
  return false;
}

// Compares bit by bit from the most significant end. Bit 10, for example, is in byte 1 at shift 5
// (7 - 10 % 8). A prefix length of 0 runs no round and matches every address, and the bound of 128
// keeps the index inside the 16 bytes.
bool v6InPrefix(const ByteArray16& address, const V6AddrMask& mask) {
  for (int bit = 0; bit < mask.prefixLength && bit < 128; ++bit) {
    const auto byte = static_cast<std::size_t>(bit / 8);
    const int shift = 7 - bit % 8;
    if (((address[byte] >> shift) & 1) != ((mask.address[byte] >> shift) & 1)) return false;
  }
  return true;
}

// A token matches a user condition when one of its enabled groups is granted the match right.
bool tokenMatches(const std::vector<TokenGroup>& groups, const SecurityDescriptor& descriptor) {
  if (!descriptor.daclPresent) return true;  // no DACL grants everyone
  for (const TokenGroup& group : groups) {
    if ((group.attributes & kGroupEnabled) == 0) continue;
    for (const AccessEntry& entry : descriptor.dacl) {
      if (entry.trustee != group.sid) continue;
      if (entry.mode == AccessMode::deny && (entry.access & kFwpActrlMatchFilter)) return false;
      if (entry.mode == AccessMode::grant && (entry.access & kFwpActrlMatchFilter)) return true;
    }
  }
  // Reached when no enabled group has a deciding entry, so a DACL that is present but empty
  // matches nobody, unlike an absent one.
  return false;
}

bool addressMatches(const ConditionValue& value, const IpAddress& address) {
  if (const auto* n = std::get_if<std::uint32_t>(&value)) return address.is4() && v4Number(address) == *n;
  if (const auto* m = std::get_if<V4AddrMask>(&value))
    return address.is4() && (v4Number(address) & m->mask) == (m->address & m->mask);
  if (const auto* a = std::get_if<ByteArray16>(&value)) return address.is6() && v6Bytes(address) == *a;
  if (const auto* m = std::get_if<V6AddrMask>(&value))
    return address.is6() && v6InPrefix(v6Bytes(address), *m);
  return false;
}

// A value of another type counts as unequal, where std::get would throw.
template <typename T>
bool equalTo(const ConditionValue& value, T actual) {
  const auto* wanted = std::get_if<T>(&value);
  return wanted && *wanted == actual;
}

// Only the flags field looks at the match type; the other fields have one fixed comparison each,
// whatever the condition asks for.
bool conditionMatches(const FilterCondition& condition, const Packet& packet) {
  const bool icmp = packet.protocol == 1 || packet.protocol == 58;
  // The ICMP type takes the local port's place and the code the remote port's: an echo request
  // (type 8, code 0) is matched by localPort 8 and remotePort 0.
  const std::uint16_t localPort = icmp ? packet.icmpType : packet.localPort;
  const std::uint16_t remotePort = icmp ? packet.icmpCode : packet.remotePort;
  switch (condition.field) {
    case ConditionField::appId:
      return equalTo<ByteBlob>(condition.value, packet.process.appId);
    case ConditionField::userId:
      // std::get throws std::bad_variant_access on any other type, so the condition must be one
      // that conditionTypeFits accepts. The same holds for the flags below.
      return tokenMatches(packet.process.groups, std::get<SecurityDescriptor>(condition.value));
    case ConditionField::flags: {
      const std::uint32_t flags = isLoopback(packet.remote) ? kConditionFlagIsLoopback : 0;
      const std::uint32_t wanted = std::get<std::uint32_t>(condition.value);
      // With flagsAllSet, extra flags on the packet do not matter, and a wanted value of 0 matches
      // everything. With equality, 0 matches only packets that are not loopback.
      return condition.match == MatchType::flagsAllSet ? (flags & wanted) == wanted : flags == wanted;
    }
    case ConditionField::localInterface:
      return equalTo<std::uint64_t>(condition.value, packet.interface);
    case ConditionField::protocol:
      return equalTo<std::uint8_t>(condition.value, packet.protocol);
    case ConditionField::localPort:
      return equalTo<std::uint16_t>(condition.value, localPort);
    case ConditionField::remotePort:
      return equalTo<std::uint16_t>(condition.value, remotePort);
    case ConditionField::remoteAddress:
      return addressMatches(condition.value, packet.remote);
    case ConditionField::localAddress:
      return addressMatches(condition.value, packet.local);
  }
  return false;
}

// Conditions on one field match when any of them does; all fields must match.
bool filterMatches(const Filter& filter, const Packet& packet) {
  // Each field's entry starts as false and turns true with its first match. With conditions
  // remotePort 53, remotePort 443 and protocol 17, a UDP packet to port 443 passes: one of the two
  // ports fits, and so does the protocol. A filter without conditions leaves the map empty and
  // matches every packet of its layer.
  std::map<ConditionField, bool> fields;
  for (const FilterCondition& condition : filter.conditions) {
    bool& matched = fields[condition.field];
    matched = matched || conditionMatches(condition, packet);
  }
  return std::all_of(fields.begin(), fields.end(), [](const auto& entry) { return entry.second; });
}

}  // namespace

// The layer matters only for the two address fields: a V4 layer takes a number or a V4 mask, a V6
// layer 16 bytes or a V6 prefix.
bool conditionTypeFits(FilterLayer layer, const FilterCondition& condition) {
  const ConditionValue& v = condition.value;
  switch (condition.field) {
    case ConditionField::appId:
      return holds<ByteBlob>(v);
    case ConditionField::userId:
      return holds<SecurityDescriptor>(v);
    case ConditionField::flags:
      return holds<std::uint32_t>(v);
    case ConditionField::localInterface:
      return holds<std::uint64_t>(v);
    case ConditionField::protocol:
      return holds<std::uint8_t>(v);
    case ConditionField::localPort:
    case ConditionField::remotePort:
      return holds<std::uint16_t>(v);
    case ConditionField::remoteAddress:
    case ConditionField::localAddress:
      return isV6(layer) ? holds<ByteArray16>(v) || holds<V6AddrMask>(v)
                         : holds<std::uint32_t>(v) || holds<V4AddrMask>(v);
  }
  return false;
}

Verdict decideVerdict(const std::vector<const Filter*>& filters, const Packet& packet) {
  const FilterLayer layer = layerOf(packet);
  // Holds one winner per sublayer. The pointers are borrowed from `filters`, so the filters must
  // live until the verdict is returned.
  std::vector<std::pair<Guid, const Filter*>> best;
  for (const Filter* filter : filters) {
    if (filter->layer != layer || !filterMatches(*filter, packet)) continue;
    auto it =
        std::find_if(best.begin(), best.end(), [&](const auto& b) { return b.first == filter->subLayerKey; });
    if (it == best.end())
      best.emplace_back(filter->subLayerKey, filter);
    else if (filter->weight > it->second->weight)
      it->second = filter;
  }
  bool blocked = false;
  for (const auto& [key, filter] : best) {
    // Returns at once, even if a sublayer seen before has set `blocked`. Say sublayer A has a
    // permit of weight 10 and a block of weight 5, and sublayer B a block of weight 1: A's winner
    // is the permit and B's the block, so the result is block, but permit if A's winner carries
    // this flag.
    if (filter->action == FilterAction::permit && (filter->flags & kFilterFlagClearActionRight))
      return Verdict::permit;
    if (filter->action == FilterAction::block) blocked = true;
  }
  return blocked ? Verdict::block : Verdict::permit;
}

}  // namespace brenvik::sim

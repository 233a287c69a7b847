/*
 * Builds the kill switch's filters as plain data, then hands them to the platform. Each rule
 * function returns its own filters, made from the small condition helpers, and filterPlan joins
 * them with weights that put the permits above the final block. Nothing reaches the platform
 * before addFilters, so a plan can be built and examined without a session. As in the Windows
 * Filtering Platform, conditions on the same field of one filter are alternatives, while
 * conditions on different fields must all hold.
 */
#include "service/firewall/rules.h"

#include <string>
#include <utility>

#include "service/common/ip_address.h"
#include "service/firewall/helpers.h"

namespace brenvik::firewall {

namespace {

constexpr std::uint8_t kUdp = 17;
constexpr std::uint8_t kIcmpV6 = 58;

// The action defaults to permit, so blockAll is the one caller that has to name it. Both keys come
// from the same BaseObjects, which places the filters in one sublayer, where their weights are
// compared.
Filter filter(const BaseObjects& base, std::string name, FilterLayer layer, std::uint8_t weight,
              std::vector<FilterCondition> conditions, FilterAction action = FilterAction::permit) {
  Filter f;
  f.display.name = std::move(name);
  f.providerKey = base.provider;
  f.subLayerKey = base.subLayer;
  f.layer = layer;
  f.weight = weight;
  f.action = action;
  f.conditions = std::move(conditions);
  return f;
}

FilterCondition equal(ConditionField field, ConditionValue value) {
  return {field, MatchType::equal, std::move(value)};
}

// The parse result is dereferenced without a check, so the text must be a valid IPv6 address; the
// callers here pass literals only.
ByteArray16 v6(const char* text) {
  const IpAddress address = *IpAddress::parse(text);
  ByteArray16 bytes{};
  const std::string_view b = address.bytes();
  std::copy(b.begin(), b.end(), bytes.begin());
  return bytes;
}

// An address and mask, each one 32-bit number in host byte order.
V4AddrMask v4Mask(std::uint32_t address, int bits) {
  // Shifting a 32-bit number by 32 is undefined in C++, hence the separate case for 0 bits. With
  // 12 bits the shift is 20 and the mask 0xFFF00000.
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return {address, mask};
}

V6AddrMask v6Mask(const char* text, std::uint8_t bits) {
  return {v6(text), bits};
}

FilterCondition protocol(std::uint8_t value) {
  return equal(ConditionField::protocol, value);
}
FilterCondition localPort(std::uint16_t value) {
  return equal(ConditionField::localPort, value);
}
FilterCondition remotePort(std::uint16_t value) {
  return equal(ConditionField::remotePort, value);
}
// The type of the value selects the match: a 32-bit number or 16 bytes mean one address, an
// address with a mask or prefix means a range.
FilterCondition remoteAddress(ConditionValue value) {
  return equal(ConditionField::remoteAddress, std::move(value));
}
FilterCondition localAddress(ConditionValue value) {
  return equal(ConditionField::localAddress, std::move(value));
}

// ICMP type and code travel in the local and remote port fields.
std::vector<FilterCondition> ndp(std::uint16_t type) {
  // Type 133, for example, becomes protocol 58, local port 133 and remote port 0, the last being
  // the ICMP code.
  return {protocol(kIcmpV6), localPort(type), remotePort(0)};
}

// Takes the list by value, so the caller's conditions stay as they were.
std::vector<FilterCondition> with(std::vector<FilterCondition> conditions, FilterCondition extra) {
  conditions.push_back(std::move(extra));
  return conditions;
}

}  // namespace

std::vector<Filter> permitWireGuardService(const BaseObjects& base, std::uint8_t weight,
                                           const ServiceIdentity& service) {
  // The two conditions are on different fields, so both must match: the same executable run
  // without the service SID gets no permit from these filters.
  const std::vector<FilterCondition> conditions{
      equal(ConditionField::appId, service.appId),
      equal(ConditionField::userId, service.descriptor),
  };
  std::vector<Filter> filters{
      filter(base, "Permit unrestricted outbound traffic for the Zelmor tunnel service (IPv4)",
             FilterLayer::connectV4, weight, conditions),
      filter(base, "Permit unrestricted inbound traffic for the Zelmor tunnel service (IPv4)",
             FilterLayer::recvAcceptV4, weight, conditions),
      filter(base, "Permit unrestricted outbound traffic for the Zelmor tunnel service (IPv6)",
             FilterLayer::connectV6, weight, conditions),
      filter(base, "Permit unrestricted inbound traffic for the Zelmor tunnel service (IPv6)",
             FilterLayer::recvAcceptV6, weight, conditions),
  };
  // Only the service's permits stand against a block of another session.
  for (Filter& f : filters)
    f.flags = kFilterFlagClearActionRight;
  return filters;
}

std::vector<Filter> permitLoopback(const BaseObjects& base, std::uint8_t weight) {
  // Tests that the loopback bit is set; other flags may be set beside it.
  const std::vector<FilterCondition> loopback{
      {ConditionField::flags, MatchType::flagsAllSet, std::uint32_t{kConditionFlagIsLoopback}}};
  return {
      filter(base, "Permit outbound on loopback (IPv4)", FilterLayer::connectV4, weight, loopback),
      filter(base, "Permit inbound on loopback (IPv4)", FilterLayer::recvAcceptV4, weight, loopback),
      filter(base, "Permit outbound on loopback (IPv6)", FilterLayer::connectV6, weight, loopback),
      filter(base, "Permit inbound on loopback (IPv6)", FilterLayer::recvAcceptV6, weight, loopback),
  };
}

std::vector<Filter> permitTunInterface(const BaseObjects& base, std::uint8_t weight, Luid adapter) {
  // Matches by the adapter's LUID and not by address, so a change of the tunnel's addresses needs
  // no new filters, but an adapter with another LUID is not covered.
  const std::vector<FilterCondition> tun{equal(ConditionField::localInterface, std::uint64_t{adapter})};
  return {
      filter(base, "Permit outbound IPv4 traffic on TUN", FilterLayer::connectV4, weight, tun),
      filter(base, "Permit inbound IPv4 traffic on TUN", FilterLayer::recvAcceptV4, weight, tun),
      filter(base, "Permit outbound IPv6 traffic on TUN", FilterLayer::connectV6, weight, tun),
      filter(base, "Permit inbound IPv6 traffic on TUN", FilterLayer::recvAcceptV6, weight, tun),
  };
}

std::vector<Filter> permitDHCPIPv4(const BaseObjects& base, std::uint8_t weight) {
  // The request is permitted only to the broadcast address, from port 68 to port 67. The response
  // names no remote address, because the client cannot know in advance which server will answer.
  return {
      filter(base, "Permit outbound DHCP request (IPv4)", FilterLayer::connectV4, weight,
             {protocol(kUdp), localPort(68), remotePort(67), remoteAddress(std::uint32_t{0xFFFFFFFF})}),
      filter(base, "Permit inbound DHCP response (IPv4)", FilterLayer::recvAcceptV4, weight,
             {protocol(kUdp), localPort(68), remotePort(67)}),
  };
}

std::vector<Filter> permitDHCPIPv6(const BaseObjects& base, std::uint8_t weight) {
  // The two multicast addresses share a field and are therefore alternatives: a request to either
  // one passes, provided that the protocol, both ports and the link-local source match as well.
  return {
      filter(base, "Permit outbound DHCP request (IPv6)", FilterLayer::connectV6, weight,
             {protocol(kUdp), remoteAddress(v6("ff02::1:2")), remoteAddress(v6("ff05::1:3")), remotePort(547),
              localAddress(v6Mask("fe80::", 10)), localPort(546)}),
      filter(base, "Permit inbound DHCP response (IPv6)", FilterLayer::recvAcceptV6, weight,
             {protocol(kUdp), remoteAddress(v6Mask("fe80::", 10)), remotePort(547),
              localAddress(v6Mask("fe80::", 10)), localPort(546)}),
  };
}

std::vector<Filter> permitNdp(const BaseObjects& base, std::uint8_t weight) {
  // Routers send advertisements (134) and redirects (137) from link-local addresses, so those two
  // are accepted from there only. Neighbour solicitations and advertisements (135 and 136) may
  // also use other addresses, so they pass both ways with no address condition.
  const FilterCondition linkLocal = remoteAddress(v6Mask("fe80::", 10));
  return {
      filter(base, "Permit NDP type 133", FilterLayer::connectV6, weight,
             with(ndp(133), remoteAddress(v6("ff02::2")))),
      filter(base, "Permit NDP type 134", FilterLayer::recvAcceptV6, weight, with(ndp(134), linkLocal)),
      filter(base, "Permit NDP type 135", FilterLayer::connectV6, weight, ndp(135)),
      filter(base, "Permit NDP type 135", FilterLayer::recvAcceptV6, weight, ndp(135)),
      filter(base, "Permit NDP type 136", FilterLayer::connectV6, weight, ndp(136)),
      filter(base, "Permit NDP type 136", FilterLayer::recvAcceptV6, weight, ndp(136)),
      filter(base, "Permit NDP type 137", FilterLayer::recvAcceptV6, weight, with(ndp(137), linkLocal)),
  };
}

std::vector<Filter> permitLAN(const BaseObjects& base, std::uint8_t weight) {
  const std::vector<FilterCondition> v4{
      remoteAddress(v4Mask(0x0A000000, 8)),  remoteAddress(v4Mask(0xAC100000, 12)),
      remoteAddress(v4Mask(0xC0A80000, 16)), remoteAddress(v4Mask(0xA9FE0000, 16)),
      remoteAddress(v4Mask(0xE0000000, 4)),  remoteAddress(v4Mask(0xFFFFFFFF, 32)),
  };
  // This variable hides the v6 helper within the function; v6Mask, defined outside, still reaches
  // it.
  const std::vector<FilterCondition> v6{
      remoteAddress(v6Mask("fc00::", 7)),
      remoteAddress(v6Mask("fe80::", 10)),
      remoteAddress(v6Mask("ff00::", 8)),
  };
  return {
      filter(base, "Permit local network outbound (IPv4)", FilterLayer::connectV4, weight, v4),
      filter(base, "Permit local network inbound (IPv4)", FilterLayer::recvAcceptV4, weight, v4),
      filter(base, "Permit local network outbound (IPv6)", FilterLayer::connectV6, weight, v6),
      filter(base, "Permit local network inbound (IPv6)", FilterLayer::recvAcceptV6, weight, v6),
  };
}

std::vector<Filter> blockAll(const BaseObjects& base, std::uint8_t weight) {
  // An empty condition list matches everything at its layer, so these filters catch whatever no
  // permit has matched.
  return {
      filter(base, "Block all outbound (IPv4)", FilterLayer::connectV4, weight, {}, FilterAction::block),
      filter(base, "Block all inbound (IPv4)", FilterLayer::recvAcceptV4, weight, {}, FilterAction::block),
      filter(base, "Block all outbound (IPv6)", FilterLayer::connectV6, weight, {}, FilterAction::block),
      filter(base, "Block all inbound (IPv6)", FilterLayer::recvAcceptV6, weight, {}, FilterAction::block),
  };
}

std::vector<Filter> filterPlan(const BaseObjects& base, Luid adapter, bool lan,
                               const ServiceIdentity& service) {
  std::vector<Filter> plan;
  auto append = [&plan](std::vector<Filter> filters) {
    for (Filter& f : filters)
      plan.push_back(std::move(f));
  };
  // The heaviest matching filter decides within the sublayer, so the order of the calls does not.
  // Loopback traffic meets its permit at 13 before the block at 0, while a connection through
  // another adapter that fits no permit meets only the block. A new permit needs a weight above 0
  // and, by the platform's rule for 8-bit weights, at most 15.
  append(permitWireGuardService(base, 15, service));
  append(permitLoopback(base, 13));
  append(permitTunInterface(base, 12, adapter));
  append(permitDHCPIPv4(base, 12));
  append(permitDHCPIPv6(base, 12));
  append(permitNdp(base, 12));
  // Without this rule local traffic falls through to the block. The others add up to 4 + 4 + 4 + 2
  // + 2 + 7 + 4 = 27 filters, and this one brings 4 more.
  if (lan) append(permitLAN(base, 11));
  append(blockAll(base, 0));
  return plan;
}

Status addFilters(FilterPlatform& platform, EngineHandle handle, const std::vector<Filter>& filters) {
  // enable calls this inside a transaction, so the filters added before a failure go away with the
  // abort.
  for (const Filter& f : filters) {
    // The platform's id for the filter is not kept, because filters are removed by closing the
    // session and not one by one.
    std::uint64_t id = 0;
    if (const PlatformCode code = platform.filterAdd(handle, f, id); code != kPlatformOk)
      return wrapErr(code);
  }
  return {};
}

}  // namespace brenvik::firewall

/*
 * Pins down the ordered list of filters that the plan function returns for given keys, tunnel
 * interface, local-network setting and service identity. Nothing is installed: small fixed inputs
 * go in, and the fields of the returned filters are compared. One test walks the whole list, while
 * the others pick filters by position and look at their conditions. Adding or moving a filter
 * therefore affects the expected table, the counts and the positions used further down.
 */
#include "service/firewall/rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using firewall::filterPlan;

constexpr Luid kTunnel = 0x0035000000000007;

// The two keys differ in their first byte, so a plan that swapped them would fail the comparison.
firewall::BaseObjects base() {
  firewall::BaseObjects keys;
  keys.provider.bytes[0] = 1;
  keys.subLayer.bytes[0] = 2;
  return keys;
}

firewall::ServiceIdentity service() {
  firewall::ServiceIdentity identity;
  identity.appId = {'/', 'b'};
  identity.descriptor.daclPresent = true;
  return identity;
}

struct Expected {
  const char* name;
  FilterLayer layer;
  int weight;
};

// These aliases keep the table at one line per filter. In it the connect layers carry the outbound
// filters and the accept layers the inbound ones.
constexpr auto C4 = FilterLayer::connectV4;
constexpr auto R4 = FilterLayer::recvAcceptV4;
constexpr auto C6 = FilterLayer::connectV6;
constexpr auto R6 = FilterLayer::recvAcceptV6;

// The full plan with the local network allowed, in the exact order expected. Higher weights are
// evaluated first, so the blocks at weight 0 catch just what no permit matched. The positions are:
// service 0 to 3, loopback 4 to 7, TUN 8 to 11, DHCP 12 to 15, NDP 16 to 22, local network 23 to
// 26, blocks 27 to 30.
const std::vector<Expected> kAll = {
    {"Permit unrestricted outbound traffic for the Zelmor tunnel service (IPv4)", C4, 15},
    {"Permit unrestricted inbound traffic for the Zelmor tunnel service (IPv4)", R4, 15},
    {"Permit unrestricted outbound traffic for the Zelmor tunnel service (IPv6)", C6, 15},
    {"Permit unrestricted inbound traffic for the Zelmor tunnel service (IPv6)", R6, 15},
    {"Permit outbound on loopback (IPv4)", C4, 13},
    {"Permit inbound on loopback (IPv4)", R4, 13},
    {"Permit outbound on loopback (IPv6)", C6, 13},
    {"Permit inbound on loopback (IPv6)", R6, 13},
    {"Permit outbound IPv4 traffic on TUN", C4, 12},
    {"Permit inbound IPv4 traffic on TUN", R4, 12},
    {"Permit outbound IPv6 traffic on TUN", C6, 12},
    {"Permit inbound IPv6 traffic on TUN", R6, 12},
    {"Permit outbound DHCP request (IPv4)", C4, 12},
    {"Permit inbound DHCP response (IPv4)", R4, 12},
    {"Permit outbound DHCP request (IPv6)", C6, 12},
    {"Permit inbound DHCP response (IPv6)", R6, 12},
    {"Permit NDP type 133", C6, 12},
    {"Permit NDP type 134", R6, 12},
    {"Permit NDP type 135", C6, 12},
    {"Permit NDP type 135", R6, 12},
    {"Permit NDP type 136", C6, 12},
    {"Permit NDP type 136", R6, 12},
    {"Permit NDP type 137", R6, 12},
    {"Permit local network outbound (IPv4)", C4, 11},
    {"Permit local network inbound (IPv4)", R4, 11},
    {"Permit local network outbound (IPv6)", C6, 11},
    {"Permit local network inbound (IPv6)", R6, 11},
    {"Block all outbound (IPv4)", C4, 0},
    {"Block all inbound (IPv4)", R4, 0},
    {"Block all outbound (IPv6)", C6, 0},
    {"Block all inbound (IPv6)", R6, 0},
};

TEST(FilterPlanTest, NamesLayersWeightsAndActionsInOrder) {
  for (bool lan : {false, true}) {
    SCOPED_TRACE(lan ? "with lan" : "without lan");
    std::vector<Expected> expected;
    for (std::size_t i = 0; i < kAll.size(); ++i) {
      // Leaves out the four local-network entries, which brings 31 down to 27; the blocks then
      // move up to positions 23 to 26.
      if (!lan && i >= 23 && i <= 26) continue;
      expected.push_back(kAll[i]);
    }
    const auto plan = filterPlan(base(), kTunnel, lan, service());
    // The loop below indexes the expected list by plan position, so a plan of another length must
    // stop the test here.
    ASSERT_EQ(plan.size(), lan ? 31u : 27u);
    for (std::size_t i = 0; i < plan.size(); ++i) {
      SCOPED_TRACE(expected[i].name);
      const Filter& f = plan[i];
      EXPECT_EQ(f.display.name, expected[i].name);
      EXPECT_EQ(f.display.description, "");
      EXPECT_EQ(f.layer, expected[i].layer);
      EXPECT_EQ(f.weight, expected[i].weight);
      EXPECT_EQ(f.providerKey, base().provider);
      EXPECT_EQ(f.subLayerKey, base().subLayer);
      // The last four filters are the blocks: from position 27 with the local network and from 23
      // without it.
      const bool block = i >= plan.size() - 4;
      EXPECT_EQ(f.action, block ? FilterAction::block : FilterAction::permit);
      // The flag belongs to the service permits alone. On the filtering platform it keeps filters
      // in other sublayers from overriding the decision.
      EXPECT_EQ(f.flags, i < 4 ? kFilterFlagClearActionRight : 0u);
      if (block) {
        // A filter without conditions matches everything on its layer, which is what makes the
        // blocks complete.
        EXPECT_TRUE(f.conditions.empty());
      }
    }
  }
}

TEST(FilterPlanTest, ServiceFiltersMatchTheExecutableAndTheDescriptor) {
  const auto plan = filterPlan(base(), kTunnel, false, service());
  // Conditions on different fields must all hold, so a packet needs both the right program and the
  // right token. Another program run with the same identity does not match, nor does the same
  // program without it.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(plan[i].conditions.size(), 2u);
    EXPECT_EQ(plan[i].conditions[0],
              (FilterCondition{ConditionField::appId, MatchType::equal, service().appId}));
    EXPECT_EQ(plan[i].conditions[1],
              (FilterCondition{ConditionField::userId, MatchType::equal, service().descriptor}));
  }
  // Bit 1 of the condition flags is the platform's loopback mark, so these filters do not depend
  // on an address.
  EXPECT_EQ(plan[4].conditions[0],
            (FilterCondition{ConditionField::flags, MatchType::flagsAllSet, std::uint32_t{1}}));
  EXPECT_EQ(plan[8].conditions[0],
            (FilterCondition{ConditionField::localInterface, MatchType::equal, std::uint64_t{kTunnel}}));
}

// Builds a 16-byte address from its leading bytes, with zeros for the rest; a last value of 0 or
// more is put in byte 15. For example, {0xff, 0x02} with 2 gives ff02::2, and {0xfe, 0x80} alone
// gives fe80::. More than 16 leading bytes would overrun the array.
ByteArray16 bytes16(std::initializer_list<int> leading, int last = -1) {
  ByteArray16 bytes{};
  std::size_t i = 0;
  for (int b : leading)
    bytes[i++] = static_cast<std::uint8_t>(b);
  if (last >= 0) bytes[15] = static_cast<std::uint8_t>(last);
  return bytes;
}

TEST(FilterPlanTest, AddressesAndMasksAreEncodedAsThePlatformReadsThem) {
  const auto plan = filterPlan(base(), kTunnel, true, service());
  auto remote = [](ConditionValue value) {
    return FilterCondition{ConditionField::remoteAddress, MatchType::equal, std::move(value)};
  };
  // DHCP request to the broadcast address, as one 32-bit number.
  EXPECT_EQ(plan[12].conditions.back(), remote(std::uint32_t{0xFFFFFFFF}));
  // DHCPv6: the two multicast groups as 16 bytes, the link-local source as a prefix.
  EXPECT_EQ(plan[14].conditions[1], remote(bytes16({0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2)));
  // Byte 13 is 1 and byte 15 is 3, which gives ff05::1:3. Conditions on the same field are
  // alternatives, so either multicast group satisfies the filter.
  EXPECT_EQ(plan[14].conditions[2], remote(bytes16({0xff, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 3)));
  EXPECT_EQ(plan[14].conditions[4], (FilterCondition{ConditionField::localAddress, MatchType::equal,
                                                     V6AddrMask{bytes16({0xfe, 0x80}), 10}}));
  // NDP: type and code in the port fields.
  EXPECT_EQ(plan[16].conditions[1],
            (FilterCondition{ConditionField::localPort, MatchType::equal, std::uint16_t{133}}));
  // The port here is the ICMPv6 code, and 0 is the one that a router solicitation carries.
  EXPECT_EQ(plan[16].conditions[2],
            (FilterCondition{ConditionField::remotePort, MatchType::equal, std::uint16_t{0}}));
  EXPECT_EQ(plan[16].conditions[3], remote(bytes16({0xff, 0x02}, 2)));
  // The local ranges: address and mask as numbers in host order; IPv6 as bytes and a length.
  const std::vector<FilterCondition> v4{
      remote(V4AddrMask{0x0A000000, 0xFF000000}), remote(V4AddrMask{0xAC100000, 0xFFF00000}),
      remote(V4AddrMask{0xC0A80000, 0xFFFF0000}), remote(V4AddrMask{0xA9FE0000, 0xFFFF0000}),
      remote(V4AddrMask{0xE0000000, 0xF0000000}), remote(V4AddrMask{0xFFFFFFFF, 0xFFFFFFFF}),
  };
  EXPECT_EQ(plan[23].conditions, v4);
  // Inbound uses the same list, since the remote address is tested in both directions.
  EXPECT_EQ(plan[24].conditions, v4);
  const std::vector<FilterCondition> v6{
      remote(V6AddrMask{bytes16({0xfc}), 7}),
      remote(V6AddrMask{bytes16({0xfe, 0x80}), 10}),
      remote(V6AddrMask{bytes16({0xff}), 8}),
  };
  // The length counts leading bits. With 7 bits, 0xfc and 0xfd agree, so both halves of fc00::/7
  // are covered.
  EXPECT_EQ(plan[25].conditions, v6);
  EXPECT_EQ(plan[26].conditions, v6);
}

}  // namespace
}  // namespace brenvik::testing

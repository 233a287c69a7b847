/*
 * Pins down value semantics for RegionRule, a pair of an optional bool and an optional transport
 * order. Equality has to tell an absent part from a present one and respect the sequence of the
 * transports, and the std::hash specialisation has to agree with it, so that rules can serve as
 * keys of an unordered set.
 */
#include "core/vpn/region_rule.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using zelmor::RegionRule;
using zelmor::Transport;
using Order = std::vector<Transport>;

TEST(RegionRule, EqualityComparesBothMembersAndAbsentOrders) {
  const RegionRule blocked{true, std::nullopt};
  EXPECT_EQ(blocked, (RegionRule{true, std::nullopt}));
  EXPECT_NE(blocked, (RegionRule{false, std::nullopt}));
  EXPECT_NE(blocked, (RegionRule{std::nullopt, std::nullopt}));
  // An absent order and an empty one are different rules.
  EXPECT_NE(blocked, (RegionRule{true, Order{}}));
  EXPECT_EQ((RegionRule{true, Order{Transport::awg, Transport::vless}}),
            (RegionRule{true, Order{Transport::awg, Transport::vless}}));
  EXPECT_NE((RegionRule{true, Order{Transport::awg, Transport::vless}}),
            (RegionRule{true, Order{Transport::vless, Transport::awg}}));
}

TEST(RegionRule, EqualRulesHashAlikeAndSetsTellThemApart) {
  const std::hash<RegionRule> hash;
  EXPECT_EQ(hash(RegionRule{false, Order{Transport::hysteria2}}),
            hash(RegionRule{false, Order{Transport::hysteria2}}));
  const std::unordered_set<RegionRule> rules{
      {true, std::nullopt}, {false, std::nullopt},         {std::nullopt, Order{Transport::vless}},
      {true, Order{}},      {true, Order{Transport::awg}}, {true, Order{Transport::awg, Transport::vless}},
      {true, std::nullopt}};
  // Seven initialisers leave six entries, because {true, nullopt} is listed first and last and the
  // second insertion is dropped.
  EXPECT_EQ(rules.size(), 6u);
}

}  // namespace

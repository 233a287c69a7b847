/*
 * Checks how addresses and prefixes are read, classified and written. Texts are parsed and printed
 * again, so a case covers both directions, and the refused texts mark the limits of what the
 * parser takes.
 */
#include "service/common/ip_address.h"

#include <vector>

#include <gtest/gtest.h>

#include "service/common/ip_prefix.h"

namespace brenvik {
namespace {

TEST(IpAddress, TextFormsFollowTheUsualRules) {
  // Output is lower case, and the longest run of at least two zero groups becomes `::`.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"192.168.1.1", "192.168.1.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"::", "::"},
      {"::1", "::1"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},       // the longer run of zeros is shortened
      {"2001:0:0:1:0:0:1:1", "2001::1:0:0:1:1"},         // the first of equal runs
      {"2001:db8:1:1:1:1:0:1", "2001:db8:1:1:1:1:0:1"},  // a single zero group stays
      {"fe80::10", "fe80::10"},
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
  };
  for (const auto& [input, text] : cases) {
    const auto address = IpAddress::parse(input);
    ASSERT_TRUE(address.has_value()) << input;
    EXPECT_EQ(address->toString(), text);
  }
  // Only a bare numeric address is taken: no host name, no prefix length and no zone such as
  // `%eth0`.
  for (const char* bad :
       {"", "1.2.3", "1.2.3.256", "01.2.3.4x", "::g", "host.example", "1.2.3.4/32", "fe80::1%eth0"}) {
    EXPECT_FALSE(IpAddress::parse(bad).has_value()) << bad;
  }
  EXPECT_EQ(IpAddress().toString(), "invalid IP");
}

TEST(IpAddress, Kinds) {
  EXPECT_TRUE(IpAddress::parse("::ffff:10.0.0.1")->is4In6());
  EXPECT_EQ(IpAddress::parse("::ffff:10.0.0.1")->unmapped(), *IpAddress::parse("10.0.0.1"));
  EXPECT_EQ(IpAddress::parse("2001:db8::1")->unmapped(), *IpAddress::parse("2001:db8::1"));
  EXPECT_TRUE(IpAddress::parse("0.0.0.0")->isUnspecified());
  EXPECT_TRUE(IpAddress::parse("::")->isUnspecified());
  EXPECT_FALSE(IpAddress().isUnspecified());
  EXPECT_TRUE(IpAddress::parse("169.254.3.4")->isLinkLocalUnicast());
  // The link-local range fe80::/10 fixes just the first ten bits, so it runs up to febf; fec0 is
  // the first group outside it.
  EXPECT_TRUE(IpAddress::parse("febf::1")->isLinkLocalUnicast());
  EXPECT_FALSE(IpAddress::parse("fec0::1")->isLinkLocalUnicast());
  EXPECT_FALSE(IpAddress::parse("169.255.0.1")->isLinkLocalUnicast());
}

TEST(IpPrefix, ParseMaskAndContain) {
  const auto prefix = IpPrefix::parse("10.8.0.2/24");
  ASSERT_TRUE(prefix.has_value());
  EXPECT_EQ(prefix->toString(), "10.8.0.2/24");
  EXPECT_EQ(prefix->masked().toString(), "10.8.0.0/24");
  EXPECT_TRUE(prefix->contains(*IpAddress::parse("10.8.0.200")));
  EXPECT_FALSE(prefix->contains(*IpAddress::parse("10.8.1.1")));
  EXPECT_EQ(IpPrefix::parse("fe80::1/10")->masked().toString(), "fe80::/10");
  EXPECT_TRUE(IpPrefix::host(*IpAddress::parse("203.0.113.7")).isHost());
  EXPECT_EQ(IpPrefix::host(*IpAddress::parse("2001:db8::7")).toString(), "2001:db8::7/128");
  // The length must be present, in plain decimal without a leading zero, and at most 32 or 128 by
  // family.
  for (const char* bad :
       {"10.8.0.2", "10.8.0.2/33", "10.8.0.2/", "10.8.0.2/08", "::/129", "x/1", "10.8.0.2/-1"}) {
    EXPECT_FALSE(IpPrefix::parse(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace brenvik

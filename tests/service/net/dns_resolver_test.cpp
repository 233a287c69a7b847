/*
 * Tests the built-in DNS client in two ways: whole lookups against a local DnsResponder, and the
 * encoding and decoding of single messages from literal bytes. For the lookups, the servers come
 * from the simulated interfaces, while the port is passed in so that the responder's free port can
 * be used.
 */
#include "service/net/dns_resolver.h"

#include <gmock/gmock.h>

#include "tests/service/net/dns_responder.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

using ::testing::ElementsAre;

class DnsResolverTest : public testing::SimNetworkFixture {};

TEST_F(DnsResolverTest, AsksTheMachinesDnsServersForBothFamilies) {
  testing::DnsResponder responder({{"srv.example", {"fd00::7", "10.0.0.7", "10.0.0.8"}}});
  const Luid physical = ethernet();
  // A server that refuses comes first; the resolver moves on to the next one.
  const Luid other = addInterface("Wi-Fi", "wireless", kIfTypeWireless);
  ASSERT_TRUE(network.setDnsServers(physical, Family::v4, {*IpAddress::parse("127.0.0.2")}, {}).ok());
  ASSERT_TRUE(network.setDnsServers(other, Family::v4, {*IpAddress::parse("127.0.0.1")}, {}).ok());
  DnsResolver resolver(network, responder.port());
  EXPECT_THAT(resolver.configuredServers(),
              ElementsAre(*IpAddress::parse("127.0.0.2"), *IpAddress::parse("127.0.0.1")));

  const auto answer = resolver.lookup("srv.example", std::chrono::seconds(6));
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  // The table lists the IPv6 address first, yet the IPv4 ones lead here: the order comes from the
  // resolver, which keeps the server's order within a family.
  EXPECT_THAT(answer.value(), ElementsAre(*IpAddress::parse("10.0.0.7"), *IpAddress::parse("10.0.0.8"),
                                          *IpAddress::parse("fd00::7")));
  EXPECT_FALSE(resolver.lookup("unknown.example", std::chrono::seconds(6)).ok());
}

TEST_F(DnsResolverTest, NoConfiguredServerIsAnError) {
  // Empties the server list of the seeded Ethernet, which otherwise holds 192.168.1.1.
  ASSERT_TRUE(network.setDnsServers(ethernet(), Family::v4, {}, {}).ok());
  DnsResolver resolver(network, 53);
  const auto answer = resolver.lookup("srv.example", std::chrono::seconds(6));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message(), "dns: no DNS servers configured");
}

TEST_F(DnsResolverTest, QueryWireForm) {
  const auto query = DnsResolver::encodeQuery(0x1234, "a.bc.", 28);
  ASSERT_TRUE(query.has_value());
  // Twelve header bytes (id, recursion desired, one question), six for the name and four for type
  // 28 and class 1 make 22. The final dot of "a.bc." adds no label. The length is passed because
  // the text holds zero bytes, and the literal is split because a hex escape would swallow a
  // following "a" or "b" as another digit.
  EXPECT_EQ(*query, std::string("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01"
                                "a\x02"
                                "bc\x00\x00\x1c\x00\x01",
                                22));
  // A label may have at most 63 characters, so 64 is the first length refused; the others fail on
  // an empty name or an empty label.
  const std::string bads[] = {"", ".", "a..b", ".a", std::string(64, 'x'), std::string(254, 'y')};
  for (const std::string& bad : bads) {
    EXPECT_FALSE(DnsResolver::encodeQuery(1, bad, 1).has_value()) << bad;
  }
}

TEST_F(DnsResolverTest, MalformedAnswersAreErrors) {
  const std::string header("\x00\x07\x81\x80\x00\x00\x00\x01\x00\x00\x00\x00", 12);
  EXPECT_EQ(DnsResolver::decodeAnswer("\x00\x07", 7).error().message(), "dns: short answer");
  EXPECT_EQ(DnsResolver::decodeAnswer(header, 8).error().message(), "dns: answer to another question");
  // The id matches now, but the header promises one answer record and nothing follows it.
  EXPECT_EQ(DnsResolver::decodeAnswer(header, 7).error().message(), "dns: malformed answer");
  // One A record whose data runs past the end.
  const std::string cut = header + std::string("\x00\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x0a", 12);
  EXPECT_EQ(DnsResolver::decodeAnswer(cut, 7).error().message(), "dns: malformed answer");
  // The record declares four data bytes and has only 0x0a so far; these three complete 10.0.0.1.
  const std::string whole = cut + std::string("\x00\x00\x01", 3);
  EXPECT_THAT(DnsResolver::decodeAnswer(whole, 7).value(), ElementsAre(*IpAddress::parse("10.0.0.1")));
}

}  // namespace
}  // namespace brenvik

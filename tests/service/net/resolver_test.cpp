/*
 * Tests how a server name becomes one address through two resolvers, the system's and the built-in
 * DNS client. The kill switch decides which is asked first, the other is the fallback, and if both
 * fail the name comes back unchanged. Scripted resolvers record the order of the questions, while
 * later tests use the real resolvers with a local DnsResponder. The kill switch flag, the resolver
 * port variable and the list of asked names outlive a single test, so the fixture resets them.
 */
#include "service/net/resolver.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "service/common/settings.h"
#include "service/firewall/kill_switch.h"
#include "service/net/dns_resolver.h"
#include "service/net/system_resolver.h"
#include "tests/service/net/dns_responder.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A resolver whose answers the test writes down; it notes every name it is asked.
class ScriptedResolver final : public HostResolver {
public:
  // With no addresses given, the resolver fails each lookup.
  explicit ScriptedResolver(std::string tag, std::vector<std::string> addresses = {})
      : _tag(std::move(tag)), _addresses(std::move(addresses)) {}

  Result<std::vector<IpAddress>> lookup(const std::string& name, Duration timeout) override {
    asked.push_back(_tag + ":" + name);
    timeouts.push_back(timeout);
    if (_addresses.empty()) return Error("no such host");
    std::vector<IpAddress> result;
    for (const auto& text : _addresses)
      result.push_back(*IpAddress::parse(text));
    return result;
  }

  // Shared by all instances so that the order between two resolvers can be seen; the tag tells
  // them apart. It has to be cleared before each case. The timeouts are kept per instance.
  static std::vector<std::string> asked;
  std::vector<Duration> timeouts;

private:
  std::string _tag;
  std::vector<std::string> _addresses;
};

std::vector<std::string> ScriptedResolver::asked;

class ResolverTest : public testing::SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    ScriptedResolver::asked.clear();
    setKillSwitchActive(false);
  }
  void TearDown() override {
    setKillSwitchActive(false);
    unsetenv("ZELMOR_RESOLVER_PORT");
    SimNetworkFixture::TearDown();
  }

  // Points the machine's interface DNS at the responder, and the built-in resolver at its port.
  void useResponder(const testing::DnsResponder& responder) {
    ASSERT_TRUE(network.setDnsServers(ethernet(), Family::v4, {*IpAddress::parse("127.0.0.1")}, {}).ok());
    // The variable must be set before the settings are reset, so that the next read of them finds
    // the responder's port.
    setenv("ZELMOR_RESOLVER_PORT", std::to_string(responder.port()).c_str(), 1);
    Settings::resetForTesting();
  }
};

TEST_F(ResolverTest, AddressesAndNamesWithAColonAreNotLookedUp) {
  // Both resolvers would answer with a different address, so an unchanged name proves that neither
  // was used.
  ScriptedResolver system("system", {"192.0.2.1"}), builtin("builtin", {"192.0.2.2"});
  // "host:443" is no address, but its colon is enough to skip the lookup. The mapped address also
  // comes back as written, not shortened to IPv4.
  for (const char* name : {"203.0.113.5", "2001:db8::1", "host:443", "::ffff:1.2.3.4"}) {
    EXPECT_EQ(resolveHost(name, system, builtin), name);
  }
  EXPECT_THAT(ScriptedResolver::asked, IsEmpty());
}

TEST_F(ResolverTest, SystemFirstUnlessTheKillSwitchIsActive) {
  struct Case {
    bool killSwitch;
    std::vector<std::string> system, builtin;
    std::string result;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {false, {"192.0.2.1"}, {"192.0.2.2"}, "192.0.2.1", {"system:s.example"}},
      {true, {"192.0.2.1"}, {"192.0.2.2"}, "192.0.2.2", {"builtin:s.example"}},
      {false, {}, {"192.0.2.2"}, "192.0.2.2", {"system:s.example", "builtin:s.example"}},
      {true, {}, {"192.0.2.2"}, "192.0.2.2", {"builtin:s.example"}},
      {true, {"192.0.2.1"}, {}, "192.0.2.1", {"builtin:s.example", "system:s.example"}},
      {false, {}, {}, "s.example", {"system:s.example", "builtin:s.example"}},
  };
  for (const auto& c : cases) {
    ScriptedResolver::asked.clear();
    setKillSwitchActive(c.killSwitch);
    ScriptedResolver system("system", c.system), builtin("builtin", c.builtin);
    EXPECT_EQ(resolveHost("s.example", system, builtin), c.result);
    EXPECT_EQ(ScriptedResolver::asked, c.asked);
    // Each resolver gets the full 6 seconds; time spent on the first is not taken off the second.
    for (const Duration timeout : system.timeouts)
      EXPECT_EQ(timeout, std::chrono::seconds(6));
    for (const Duration timeout : builtin.timeouts)
      EXPECT_EQ(timeout, std::chrono::seconds(6));
  }
}

TEST_F(ResolverTest, TheFirstIpv4AddressWinsElseTheFirstAddress) {
  struct Case {
    std::vector<std::string> answer;
    std::string result;
  };
  // A mapped address counts as IPv4 and is returned in dotted form, so in the third case it wins
  // over the IPv6 address before it.
  const Case cases[] = {
      {{"2001:db8::1", "192.0.2.7", "192.0.2.8"}, "192.0.2.7"},
      {{"2001:db8::1", "2001:db8::2"}, "2001:db8::1"},
      {{"2001:db8::1", "::ffff:198.51.100.3"}, "198.51.100.3"},
  };
  for (const auto& [answer, result] : cases) {
    ScriptedResolver system("system", answer), builtin("builtin");
    EXPECT_EQ(resolveHost("s.example", system, builtin), result);
  }
}

TEST_F(ResolverTest, TheKillSwitchPutsTheRealBuiltInResolverFirst) {
  testing::DnsResponder responder({{"localhost", {"10.9.9.9"}}, {"only.example", {"10.1.2.3", "fd00::5"}}});
  useResponder(responder);
  // The system resolver answers localhost from the hosts file; the responder has its own answer.
  EXPECT_EQ(resolveHost("localhost"), "127.0.0.1");
  // No question reached the responder, so the answer above came from the system resolver alone.
  EXPECT_EQ(responder.questions(), 0);
  setKillSwitchActive(true);
  EXPECT_EQ(resolveHost("localhost"), "10.9.9.9");
  EXPECT_EQ(responder.questions(), 2);  // A and AAAA

  // With the system resolver failing, the built-in one answers in either order.
  ScriptedResolver failing("system");
  DnsResolver builtin(network, responder.port());
  for (const bool killSwitch : {false, true}) {
    setKillSwitchActive(killSwitch);
    EXPECT_EQ(resolveHost("only.example", failing, builtin), "10.1.2.3");
  }
}

TEST_F(ResolverTest, LoggedResolutionNotesTheOutcome) {
  testing::DnsResponder responder({{"localhost", std::vector<std::string>{"10.9.9.9"}}});
  useResponder(responder);
  // A literal address needs no lookup and writes no log line, which is why four calls leave three
  // messages.
  EXPECT_EQ(resolveLogged("192.0.2.44"), "192.0.2.44");
  EXPECT_EQ(resolveLogged("localhost"), "127.0.0.1");
  // A label of 64 characters cannot be asked of any resolver.
  const std::string unaskable = std::string(64, 'a') + ".example";
  EXPECT_EQ(resolveLogged(unaskable), unaskable);
  // The line break is returned untouched in the name, but the log shows it as a backslash and an
  // "n", so a name cannot start a log line of its own.
  const std::string withNewline = "bad\n" + unaskable;
  EXPECT_EQ(resolveLogged(withNewline), withNewline);
  const auto messages = logMessages();
  ASSERT_EQ(messages.size(), 3u);
  // The elapsed time differs from run to run, so only its form is matched.
  EXPECT_THAT(messages[0], ::testing::MatchesRegex(R"(resolve localhost -> 127\.0\.0\.1 \([0-9]+ ms\))"));
  EXPECT_THAT(messages[1],
              ::testing::MatchesRegex("resolve a+\\.example: FAILED after [0-9]+ ms \\(the core will try "
                                      "itself\\)"));
  EXPECT_THAT(messages[2], ::testing::StartsWith("resolve bad\\naaaa"));
}

TEST_F(ResolverTest, SystemResolverReadsTheHostsFile) {
  SystemResolver system;
  const auto answer = system.lookup("localhost", std::chrono::seconds(6));
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  EXPECT_THAT(answer.value(), ::testing::Contains(*IpAddress::parse("127.0.0.1")));
}

}  // namespace
}  // namespace brenvik

/*
 * Tests the AmneziaWG tunnel on a simulated network, adapter driver and engine, with a fake
 * resolver in place of DNS. The two text functions, resolveEndpoint() and awgParams(), are tested
 * alone. AwgTest starts whole tunnels and compares routes, adapter, pins and log before and after
 * stop(), and its subclasses call the interface set-up directly or replace the clock. Failures
 * come from addFault() or from awg-world.json in simDir(), and have to be arranged before the step
 * they are meant to hit.
 */
#include "service/awg.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>

#include "service/common/clock.h"
#include "service/net/pinned_set.h"
#include "service/platform/sim/sim_adapter_driver.h"
#include "service/platform/sim/sim_awg_engine.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// 64 hex digits make a 32-byte key, and one repeated letter is easy to search for in a log.
const std::string kPrivate(64, 'a');
const std::string kPublic(64, 'b');

// `extra` goes in before public_key, so its lines are read as settings of the device and not of
// the peer.
std::string uapiWith(const std::string& endpoint, const std::string& extra = {}) {
  return "private_key=" + kPrivate + "\njc=4\nh1=1234\n" + extra + "public_key=" + kPublic +
         "\nendpoint=" + endpoint + "\nallowed_ip=0.0.0.0/0\npersistent_keepalive_interval=25\n";
}

// Covers an IPv4 answer, an IPv4 address mapped into IPv6, and a true IPv6 one. Handing back an
// unknown name unchanged makes it fail, because it is no address.
std::string fakeResolve(const std::string& host) {
  if (host == "vpn.example.com") return "198.51.100.7";
  if (host == "mapped.example.com") return "::ffff:198.51.100.8";
  if (host == "six.example.com") return "2001:db8::7";
  return host;  // an address, or a name that does not resolve
}

TEST(ResolveEndpoint, RewritesEveryEndpointLineAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string result;  // the rewritten text, or the error
    std::string server;  // empty for an error
  };
  // A mapped address is unwrapped to plain IPv4, and an IPv6 answer gets brackets so that its port
  // stays separate. With two endpoint lines the last one gives `server`. Only a line that begins
  // with the key counts, so " public endpoint=" is no endpoint. A final newline is neither added
  // nor lost.
  const std::vector<Case> cases = {
      {"a=1\nendpoint=vpn.example.com:443\nb=2\n", "a=1\nendpoint=198.51.100.7:443\nb=2\n", "198.51.100.7"},
      {"endpoint=[2001:db8::1]:51820", "endpoint=[2001:db8::1]:51820", "2001:db8::1"},
      {"endpoint=mapped.example.com:1", "endpoint=198.51.100.8:1", "198.51.100.8"},
      {"endpoint=six.example.com:51820", "endpoint=[2001:db8::7]:51820", "2001:db8::7"},
      {"endpoint=203.0.113.1:1\nendpoint=vpn.example.com:2",
       "endpoint=203.0.113.1:1\nendpoint=198.51.100.7:2", "198.51.100.7"},
      {"endpoint=2001:db8::1:51820", "endpoint: address 2001:db8::1:51820: too many colons in address", ""},
      {"endpoint=vpn.example.com", "endpoint: address vpn.example.com: missing port in address", ""},
      {"endpoint=[2001:db8::1:51820", "endpoint: address [2001:db8::1:51820: missing ']' in address", ""},
      {"endpoint=nowhere.invalid:443", "endpoint nowhere.invalid doesn't resolve", ""},
      {"private_key=x\n public endpoint=1.2.3.4:5\n", "awg: no endpoint", ""},
      {"", "awg: no endpoint", ""},
  };
  for (const Case& c : cases) {
    const auto resolved = resolveEndpoint(c.text, fakeResolve);
    if (c.server.empty()) {
      ASSERT_FALSE(resolved.ok()) << c.text;
      EXPECT_EQ(resolved.error().message(), c.result);
    } else {
      ASSERT_TRUE(resolved.ok()) << c.text << ": " << resolved.error().message();
      EXPECT_EQ(resolved.value().uapi, c.result);
      EXPECT_EQ(resolved.value().server.toString(), c.server);
    }
  }
}

TEST(AwgParams, KeepsOnlyTheShownKeysAndCutsLongValues) {
  const std::string text =
      "private_key=" + kPrivate + "\njc=4\nh1=" + std::string(30, '7') + "\npublic_key=" + kPublic +
      "\nendpoint=198.51.100.7:443\npreshared_key=" + kPrivate + "\nallowed_ip=0.0.0.0/0\ni1=<b 0x" +
      std::string(40, 'f') + ">\npersistent_keepalive_interval=25-35\n";
  const std::string params = awgParams(text);
  // Values are cut after 24 characters: thirty 7s leave 24, and in i1 the opening "<b 0x" takes 5,
  // which leaves room for 19 of the f's. The keys and the endpoint are dropped with their names.
  EXPECT_EQ(params, "jc=4 h1=" + std::string(24, '7') + "… allowed_ip=0.0.0.0/0 i1=<b 0x" +
                        std::string(19, 'f') + "… persistent_keepalive_interval=25-35");
  // Searches for the first 24 characters only, because a key that slipped through would be cut at
  // that length and a search for all 64 would miss it.
  for (const std::string& hidden :
       {kPrivate.substr(0, 24), kPublic.substr(0, 24), std::string("198.51.100.7")})
    EXPECT_THAT(params, Not(HasSubstr(hidden)));
  EXPECT_EQ(awgParams(""), "");
}

class AwgTest : public testing::SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    // Some tests write awg-world.json straight into this folder, so it has to exist by then.
    std::filesystem::create_directories(simDir());
  }

  AwgPlatform platform() { return AwgPlatform{network, driver, engine, fakeResolve}; }

  Result<std::shared_ptr<Tunnel>> start(const std::string& uapi,
                                        std::vector<std::string> addresses = {"10.8.0.2/32"},
                                        std::int64_t mtu = 1420, std::vector<std::string> dns = {}) {
    return startAwg(platform(), uapi, addresses, mtu, std::move(dns));
  }

  std::vector<RouteRow> routesOf(Family family, Luid luid) {
    std::vector<RouteRow> found;
    for (const RouteRow& route : network.routes(family).value()) {
      if (route.luid == luid) found.push_back(route);
    }
    return found;
  }

  // Looks at both families and at all adapters, so a route left on an unexpected one is found too.
  // `prefix` must be valid, as the parsed value is used unchecked.
  bool hostRouteTo(const std::string& prefix) {
    const IpPrefix dest = *IpPrefix::parse(prefix);
    for (const Family family : {Family::v4, Family::v6}) {
      for (const RouteRow& route : network.routes(family).value()) {
        if (route.destination == dest) return true;
      }
    }
    return false;
  }

  // For tests in which the adapter must exist. Those that expect none ask adapterLUID()
  // themselves.
  Luid adapter() { return adapterLUID(network).value(); }

  sim::SimAdapterDriver driver;
  sim::SimAwgEngine engine;
};

TEST_F(AwgTest, AStartBuildsTheAdapterRoutesAndDnsAndStopRemovesThem) {
  auto started = start(uapiWith("vpn.example.com:51820"));
  ASSERT_TRUE(started.ok()) << started.error().message();
  const std::shared_ptr<Tunnel> tunnel = started.value();
  const Luid luid = adapter();
  EXPECT_TRUE(tunnel->alive());

  const auto addresses = network.unicastAddresses(Family::v4).value();
  EXPECT_THAT(addresses,
              Contains(::testing::Field(&UnicastAddress::address, *IpPrefix::parse("10.8.0.2/32"))));
  const auto v4 = routesOf(Family::v4, luid);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].destination.toString(), "0.0.0.0/0");
  // No IPv6 address was given, yet the tunnel's adapter gets an IPv6 route as well.
  EXPECT_EQ(routesOf(Family::v6, luid).size(), 1u);
  std::vector<std::string> dns;
  for (const IpAddress& server : network.dnsServers(luid).value())
    dns.push_back(server.toString());
  EXPECT_EQ(dns, (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
  const auto settings = network.ipInterface(luid, Family::v4).value();
  EXPECT_EQ(settings.nlMtu, 1420u);
  // The metric of 0 takes effect only with the automatic metric off, since Windows otherwise works
  // out a value of its own.
  EXPECT_EQ(settings.metric, 0u);
  EXPECT_FALSE(settings.useAutomaticMetric);

  bool pinned = false;
  // The pin belongs on the Ethernet adapter, through its gateway, and not on the tunnel's adapter.
  for (const RouteRow& route : routesOf(Family::v4, ethernet())) {
    if (route.destination.toString() == "198.51.100.7/32") {
      pinned = true;
      EXPECT_EQ(route.nextHop.toString(), "192.168.1.1");
      EXPECT_EQ(route.metric, 0u);
    }
  }
  EXPECT_TRUE(pinned);
  // pinnedHere() is a record apart from the route table, so both are checked here and again after
  // the stop.
  EXPECT_TRUE(pinnedHere(*IpPrefix::parse("198.51.100.7/32")));

  tunnel->stop();
  EXPECT_FALSE(adapterLUID(network).has_value());
  EXPECT_FALSE(hostRouteTo("198.51.100.7/32"));
  EXPECT_FALSE(pinnedHere(*IpPrefix::parse("198.51.100.7/32")));
  // The tunnel object outlives its stop: it can still be asked, and answers that it is stopped.
  EXPECT_FALSE(tunnel->alive());
  EXPECT_EQ(tunnel->health(), "awg stopped");
  tunnel->stop();  // a second stop only logs

  const auto log = logMessages();
  EXPECT_THAT(log, Contains(::testing::MatchesRegex(
                       "awg: endpoint 198\\.51\\.100\\.7 \\(resolved in [0-9]+ ms\\), mtu 1420, addresses "
                       "\\[10\\.8\\.0\\.2/32\\], dns \\[1\\.1\\.1\\.1 8\\.8\\.8\\.8\\], jc=4 h1=1234 "
                       "allowed_ip=0\\.0\\.0\\.0/0 persistent_keepalive_interval=25")));
  EXPECT_THAT(log, Contains("awg: pinned 198.51.100.7/32 via 192.168.1.1 (luid 6000001000000)"));
  EXPECT_THAT(log, Contains("awg: interface [10.8.0.2/32] [] mtu 1420 dns [1.1.1.1 8.8.8.8]"));
  EXPECT_THAT(log, Contains(::testing::MatchesRegex("awg up in [0-9]+ ms")));
  EXPECT_EQ(std::count(log.begin(), log.end(), "awg down"), 2);
  const std::string text = logText();
  // Sixteen characters are enough to catch a key that was logged only in part.
  EXPECT_THAT(text, Not(HasSubstr(kPrivate.substr(0, 16))));
  EXPECT_THAT(text, Not(HasSubstr(kPublic.substr(0, 16))));
}

TEST_F(AwgTest, ARouteThatAlreadyExistsIsTakenAndRemovedAtStop) {
  // The route is there before the tunnel. The start accepts it instead of failing on the
  // duplicate, and from then on treats it as its own, so stop() deletes it.
  addRoute(ethernet(), "198.51.100.7/32", "192.168.1.1", 0);
  auto started = start(uapiWith("198.51.100.7:51820"));
  ASSERT_TRUE(started.ok()) << started.error().message();
  started.value()->stop();
  EXPECT_FALSE(hostRouteTo("198.51.100.7/32"));
}

TEST_F(AwgTest, AnIpv6ServerIsPinnedThroughTheIpv6DefaultOnly) {
  // The machine has only an IPv4 default route at this point, and that one is not used for an IPv6
  // server.
  auto none = start(uapiWith("[2001:db8::7]:51820"));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "route to the server: no IPv6 internet connection");

  addRoute(ethernet(), "::/0", "fe80::1", 0);
  auto started = start(uapiWith("six.example.com:51820"));
  ASSERT_TRUE(started.ok()) << started.error().message();
  bool pinned = false;
  for (const RouteRow& route : routesOf(Family::v6, ethernet())) {
    if (route.destination.toString() == "2001:db8::7/128") pinned = route.nextHop.toString() == "fe80::1";
  }
  EXPECT_TRUE(pinned);
  started.value()->stop();
  EXPECT_FALSE(hostRouteTo("2001:db8::7/128"));
}

// Each case breaks one step of a start and expects the same end state: no adapter, no host route,
// no pin on record and one teardown in the log.
TEST_F(AwgTest, EveryFailedStepLeavesNoAdapterAndNoPinnedRoute) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string uapi;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"pin", [&] { addFault("addRoute", "access denied"); }, uapiWith("198.51.100.7:51820"),
       "route to the server: access denied"},
      {"adapter", [&] { addFault("createAdapter", "driver not installed"); }, uapiWith("198.51.100.7:51820"),
       "adapter: driver not installed"},
      {"configure", [&] { addFault("setAddresses", "the object is busy", Family::v4, "Zelmor"); },
       uapiWith("198.51.100.7:51820"), "address: the object is busy"},
      {"routes", [&] { addFault("setRoutes", "no room", Family::v4, "Zelmor"); },
       uapiWith("198.51.100.7:51820"), "routes: no room"},
      {"uapi set", [] {}, uapiWith("198.51.100.7:51820", "bogus_key=1\n"),
       "awg config: line 4: unknown device key bogus_key"},
      {"listen port", [] {}, uapiWith("198.51.100.7:51820", "listen_port=51820\n"),
       "awg config: key listen_port not allowed"},
      {"fwmark", [] {}, uapiWith("198.51.100.7:51820", "fwmark=51820\n"),
       "awg config: key fwmark not allowed"},
      {"up",
       [&] {
         testing::writeFileText(simDir() + "/awg-world.json", R"({"upError": "bind: address in use"})");
       },
       uapiWith("198.51.100.7:51820"), "awg up: bind: address in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the faults and the world file of the case before must go
    // first. Removing a file that is not there is no error.
    ASSERT_TRUE(network.clearFaults().ok());
    std::filesystem::remove(simDir() + "/awg-world.json");
    c.arrange();
    // The log keeps growing over the cases, so the count is compared with the one taken just
    // before this start.
    const std::size_t downBefore = std::ranges::count(logMessages(), std::string("awg down"));
    auto started = start(c.uapi);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message(), c.error);
    EXPECT_FALSE(adapterLUID(network).has_value());
    EXPECT_FALSE(hostRouteTo("198.51.100.7/32"));
    EXPECT_FALSE(pinnedHere(*IpPrefix::parse("198.51.100.7/32")));
    EXPECT_EQ(std::ranges::count(logMessages(), std::string("awg down")), downBefore + 1);
  }
}

TEST_F(AwgTest, FailuresBeforeAnythingIsBuiltLogNoTeardown) {
  // One text has no endpoint and the other a name that does not resolve. Both fail before there is
  // a tunnel to tear down.
  for (const std::string& uapi : {std::string("private_key=x\n"), uapiWith("nowhere.invalid:1")}) {
    EXPECT_FALSE(start(uapi).ok());
  }
  // This fault hits the reading of the IPv4 routes, which a start needs to find the way to the
  // internet.
  addFault("routes", "access denied", Family::v4);
  EXPECT_EQ(start(uapiWith("198.51.100.7:51820")).error().message(), "access denied");
  deleteRoute(ethernet(), "0.0.0.0/0");
  ASSERT_TRUE(network.clearFaults().ok());
  EXPECT_EQ(start(uapiWith("198.51.100.7:51820")).error().message(), "no internet connection");
  // Four starts failed, but only the last two, which got as far as the routes, add a line.
  EXPECT_EQ(std::ranges::count(logMessages(), std::string("awg down")), 2)
      << "one per start that made its tunnel";
  EXPECT_FALSE(adapterLUID(network).has_value());
}

TEST_F(AwgTest, AStopThatCannotRemoveThePinnedRouteSaysSo) {
  auto started = start(uapiWith("198.51.100.7:51820"));
  ASSERT_TRUE(started.ok());
  // Set after the start, so only the removal fails.
  addFault("deleteRoute", "access denied");
  started.value()->stop();
  EXPECT_THAT(logMessages(),
              Contains("awg: pinned route 198.51.100.7/32 NOT removed: access denied / access denied"));
  // The record is dropped although the route could not be deleted, and the adapter is still
  // removed.
  EXPECT_FALSE(pinnedHere(*IpPrefix::parse("198.51.100.7/32")));
  EXPECT_FALSE(adapterLUID(network).has_value());
}

class ConfigureInterfaceTest : public AwgTest {
protected:
  // configureInterface() works on an existing adapter, which a tunnel start would otherwise have
  // made.
  Luid makeAdapter() { return network.createAdapter("Zelmor", "WireGuard Tunnel", 1500).value().luid; }
};

TEST_F(ConfigureInterfaceTest, PrefixesAndBareAddressesAreSortedAndTheRestSkipped) {
  const Luid luid = makeAdapter();
  ASSERT_TRUE(configureInterface(network, luid,
                                 {"10.8.0.2/32", "fd00::2/128", "not an address", "10.9.0.0/40", "10.8.0.3"},
                                 1420, {"9.9.9.9", "junk", "2606:4700::1111"})
                  .ok());
  std::vector<std::string> mine;
  for (const UnicastAddress& entry : network.unicastAddresses(std::nullopt).value()) {
    if (entry.luid == luid) mine.push_back(entry.address.toString());
  }
  EXPECT_EQ(mine, (std::vector<std::string>{"10.8.0.2/32", "10.8.0.3/32", "fd00::2/128"}));
  std::vector<std::string> dns;
  for (const IpAddress& server : network.dnsServers(luid).value())
    dns.push_back(server.toString());
  EXPECT_EQ(dns, (std::vector<std::string>{"9.9.9.9", "2606:4700::1111"}));
  // The address lists show what was set, but the dns list is logged as given, with "junk" still in
  // it.
  EXPECT_THAT(logMessages(),
              Contains("awg: interface [10.8.0.2/32 10.8.0.3/32] [fd00::2/128] mtu 1420 dns [9.9.9.9 "
                       "junk 2606:4700::1111]"));
}

// At least one IPv4 address is required, and this is checked before the routes and DNS are
// touched, so a refusal leaves both empty.
TEST_F(ConfigureInterfaceTest, AnIpv6OnlyListIsRefusedAndNothingIsSet) {
  const Luid luid = makeAdapter();
  const auto configured = configureInterface(network, luid, {"fd00::2/128"}, 1420, {"1.1.1.1"});
  ASSERT_FALSE(configured.ok());
  EXPECT_EQ(configured.error().message(), "awg: no IPv4 address");
  EXPECT_TRUE(routesOf(Family::v4, luid).empty());
  EXPECT_TRUE(network.dnsServers(luid).value().empty());
}

TEST_F(ConfigureInterfaceTest, AnMtuOfZeroOrLessGives1280ForBothFamilies) {
  for (const std::int64_t mtu : {std::int64_t{0}, std::int64_t{-5}}) {
    const Luid luid = makeAdapter();
    ASSERT_TRUE(configureInterface(network, luid, {"10.8.0.2/32"}, mtu, {}).ok());
    EXPECT_EQ(network.ipInterface(luid, Family::v4).value().nlMtu, 1280u);
    EXPECT_EQ(network.ipInterface(luid, Family::v6).value().nlMtu, 1280u);
    // Removed so that the second pass sets up a new adapter and cannot pass on the value left by
    // the first.
    ASSERT_TRUE(network.removeInterface(luid).ok());
  }
  // The same rule through a whole start: the adapter gets 1280 and the log shows that value, not
  // the -5 asked for.
  auto started = start(uapiWith("198.51.100.7:51820"), {"10.8.0.2/32"}, -5);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(network.ipInterface(adapter(), Family::v6).value().nlMtu, 1280u);
  EXPECT_THAT(logMessages(), Contains(HasSubstr("(resolved in 0 ms), mtu 1280, addresses")));
  started.value()->stop();
}

TEST_F(ConfigureInterfaceTest, BestEffortStepsAndDnsFailuresDoNotStopTheStart) {
  // Four faults at once: the IPv6 address, the IPv6 routes, the interface settings and the IPv4
  // DNS servers. What must work is the IPv4 address and route, so the start succeeds, and the DNS
  // failure is told in the log.
  addFault("setAddresses", "v6 off", Family::v6, "Zelmor");
  addFault("setRoutes", "v6 off", Family::v6, "Zelmor");
  addFault("setIpInterface", "denied", std::nullopt, "Zelmor");
  addFault("setDnsServers", "dns client down", Family::v4, "Zelmor");
  auto started =
      start(uapiWith("198.51.100.7:51820"), {"10.8.0.2/32", "fd00::2/128"}, 1420, {"1.1.1.1", "::1"});
  ASSERT_TRUE(started.ok()) << started.error().message();
  EXPECT_THAT(logMessages(), Contains("awg: DNS (IPv4) not set: dns client down"));
  EXPECT_EQ(routesOf(Family::v4, adapter()).size(), 1u);
  started.value()->stop();
}

// Puts a hand-driven clock under the service, so ages of an hour are tested without waiting.
class AwgHealthTest : public AwgTest {
protected:
  void SetUp() override {
    AwgTest::SetUp();
    // In place before a tunnel starts, so the handshake and its age are measured on the same
    // clock.
    setServiceClock(&clock);
  }
  void TearDown() override {
    // The service holds a pointer to a member of this fixture, so it has to be reset before the
    // fixture is destroyed.
    setServiceClock(nullptr);
    AwgTest::TearDown();
  }
  ManualClock clock;
};

TEST_F(AwgHealthTest, HandshakeAgesAndCounters) {
  testing::writeFileText(simDir() + "/awg-world.json",
                         R"({"endpoints": {"198.51.100.7:51820": {"handshakeAfterMs": 1000, "received": 2048,
                             "sent": 512}}})");
  auto started = start(uapiWith("198.51.100.7:51820"));
  ASSERT_TRUE(started.ok()) << started.error().message();
  const std::shared_ptr<Tunnel> tunnel = started.value();
  // Time has not moved yet, so the handshake due after 1000 ms is still ahead, while the byte
  // counts already show. 2048 bytes become "2.0 KB" and 512 stay in bytes.
  EXPECT_EQ(tunnel->health(), "awg, no handshake yet, peer in 2.0 KB out 512 B, adapter up mtu 1420");
  struct Step {
    std::chrono::milliseconds advance;
    std::string age;
  };
  // The advances add up, and the handshake lies at 1 s. 1.4 s in total gives an age of 0.4 s,
  // shown as "0s"; 46 s gives 45 s; 126 s gives 125 s, or "2m5s"; 3608 s gives 3607 s, or
  // "1h0m7s".
  const std::vector<Step> steps = {{std::chrono::milliseconds(1400), "0s"},
                                   {std::chrono::milliseconds(44'600), "45s"},
                                   {std::chrono::seconds(80), "2m5s"},
                                   {std::chrono::seconds(3482), "1h0m7s"}};
  for (const Step& step : steps) {
    clock.advance(step.advance);
    EXPECT_THAT(tunnel->health(), HasSubstr("awg, handshake " + step.age + " ago, peer in"));
  }
  EXPECT_EQ(tunnel->traffic().received, 2048u);
  EXPECT_EQ(tunnel->traffic().sent, 512u);
  tunnel->stop();
  // The counters do not outlive the tunnel: after a stop, traffic() gives zero instead of the last
  // values.
  EXPECT_EQ(tunnel->traffic().received, 0u);
}

TEST_F(AwgHealthTest, AnEndpointThatNeverAnswersHasNoHandshake) {
  testing::writeFileText(simDir() + "/awg-world.json",
                         R"({"endpoints": {"198.51.100.7:51820": {"answers": false}}})");
  auto started = start(uapiWith("198.51.100.7:51820"));
  ASSERT_TRUE(started.ok());
  // Far beyond any start-up delay, so the missing handshake is a lasting state and not a matter of
  // asking too early.
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(started.value()->health(), "awg, no handshake yet, peer in 0 B out 0 B, adapter up mtu 1420");
  started.value()->stop();
}

// One thread keeps asking while the other stops the tunnel. Where the two meet differs from run to
// run, hence the twenty rounds, each with a new tunnel.
TEST_F(AwgTest, HealthAliveAndTrafficRaceStopWithoutHarm) {
  for (int round = 0; round < 20; ++round) {
    auto started = start(uapiWith("198.51.100.7:51820"));
    ASSERT_TRUE(started.ok()) << started.error().message();
    const std::shared_ptr<Tunnel> tunnel = started.value();
    std::atomic<bool> stopped{false};
    std::thread asker([&] {
      while (!stopped) {
        const std::string health = tunnel->health();
        // The answer may come from before or after the stop, so only the beginning that both texts
        // share is checked.
        EXPECT_TRUE(health.starts_with("awg")) << health;
        (void)tunnel->alive();
        (void)tunnel->traffic();
      }
      // `stopped` is set only after stop() has returned, so from here the answer is settled.
      EXPECT_EQ(tunnel->health(), "awg stopped");
    });
    tunnel->stop();
    stopped = true;
    // The thread uses `tunnel` and `stopped` by reference, so it has to end before they leave the
    // scope.
    asker.join();
  }
  EXPECT_FALSE(adapterLUID(network).has_value());
}

}  // namespace
}  // namespace brenvik

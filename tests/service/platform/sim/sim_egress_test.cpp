/*
 * Tests how the simulation decides where a connection would leave the machine and whether it gets
 * through. Each test arranges interfaces, routes, kill switch filters, a tunnel server record or a
 * world file. It then asks for the egress to a destination and checks the chosen interface and the
 * resulting state. The route choice comes first, and the filters, the server and the world are
 * judged for the interface it picked. The last test follows the byte counts of a connection back
 * to that interface.
 */
#include "service/platform/sim/sim_egress.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/firewall/firewall_kill_switch.h"
#include "service/net/adapters.h"
#include "service/platform/sim/sim_filter_engine.h"
#include "service/platform/sim/sim_token.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik::testing {
namespace {

// Lies outside the local network, so it leaves by a default route unless a case adds a narrower
// one.
const IpAddress kWorld = *IpAddress::parse("198.51.100.10");

class SimEgressTest : public SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    std::filesystem::create_directories(simDir());
    // The kill switch is put in force with the service's identity, as the service does.
    sim::grantServiceIdentity(sim::serviceSidFor("ZelmorTunnel"));
  }
  void TearDown() override {
    // Undoes the grant made in SetUp, so that the next test does not begin with the service's
    // identity.
    sim::dropServiceIdentity();
    SimNetworkFixture::TearDown();
  }

  sim::Egress egressTo(const IpAddress& destination = kWorld, std::uint16_t port = 443) {
    auto egress = sim::SimEgress(simDir()).to(destination, port);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. On failure the caller gets a default Egress, and its own checks go on.
    EXPECT_TRUE(egress.ok()) << egress.error().message();
    return egress ? egress.value() : sim::Egress{};
  }
  // An adapter "Zelmor" with the defaults of a tunnel and a server record, as an engine leaves it.
  Luid tunnelTo(const std::string& server, bool answers) {
    const Luid luid = addTunnelAdapter();
    EXPECT_TRUE(network.setServer(luid, {server, answers}).ok());
    return luid;
  }
};

TEST_F(SimEgressTest, TheRoutesChooseTheLongestPrefixThenTheLeastRouteAndInterfaceMetric) {
  struct Case {
    const char* name;
    // Runs inside the loop after the state has been reset, not while the table is being built.
    std::function<void()> arrange;
    IpAddress destination;
    std::string alias;  // empty: no route
  };
  // Mind the order of the arguments: interface metric first, then route metric. The two are added
  // up, so wifi(10, 10) costs 20 and beats Ethernet's 25, while wifi(30, 0) costs 30 and loses.
  const auto wifi = [&](std::uint32_t interfaceMetric, std::uint32_t routeMetric) {
    const Luid luid = addInterface("Wi-Fi", "Simulated Wireless", kIfTypeWireless, kOperStatusUp, true,
                                   300'000'000, 1500, interfaceMetric, {"10.0.0.5/24"});
    addRoute(luid, "0.0.0.0/0", "10.0.0.1", routeMetric);
    return luid;
  };
  const std::vector<Case> cases = {
      {"the machine as it starts", [] {}, kWorld, "Ethernet"},
      {"a tunnel's default route of metric 0 on an interface of metric 0", [&] { addTunnelAdapter(); },
       kWorld, "Zelmor"},
      {"two halves of the address space win over a cheaper default route",
       [&] {
         const Luid luid = addTunnelAdapter();
         deleteRoute(luid, "0.0.0.0/0");
         addRoute(luid, "0.0.0.0/1", "0.0.0.0", 900);
         addRoute(luid, "128.0.0.0/1", "0.0.0.0", 900);
       },
       kWorld, "Zelmor"},
      {"a host route to the destination outside the tunnel",
       [&] {
         addTunnelAdapter();
         // A /32 is longer than the tunnel's /0, so it wins although the tunnel's metrics are both
         // 0.
         addRoute(ethernet(), "198.51.100.10/32", "192.168.1.1", 0);
       },
       kWorld, "Ethernet"},
      {"the host route leads only to its own address",
       [&] {
         addTunnelAdapter();
         addRoute(ethernet(), "198.51.100.11/32", "192.168.1.1", 0);
       },
       kWorld, "Zelmor"},
      {"route 0 plus interface 30 loses to route 0 plus interface 25", [&] { wifi(30, 0); }, kWorld,
       "Ethernet"},
      {"route 10 plus interface 10 wins over route 0 plus interface 25", [&] { wifi(10, 10); }, kWorld,
       "Wi-Fi"},
      {"a tie goes to the route first in the table", [&] { wifi(25, 0); }, kWorld, "Ethernet"},
      {"an interface that is down carries nothing",
       [&] { ASSERT_TRUE(network.setOperStatus(wifi(0, 0), kOperStatusDown).ok()); }, kWorld, "Ethernet"},
      {"an interface without IPv4 carries no IPv4",
       [&] { ASSERT_TRUE(network.removeIpInterface(wifi(0, 0), Family::v4).ok()); }, kWorld, "Ethernet"},
      {"the local network's on-link route is longer than the tunnel's", [&] { addTunnelAdapter(); },
       *IpAddress::parse("192.168.1.77"), "Ethernet"},
      {"no default route", [&] { deleteRoute(ethernet(), "0.0.0.0/0"); }, kWorld, ""},
      {"an IPv6 destination without an IPv6 route", [] {}, *IpAddress::parse("2001:db8::10"), ""},
      {"an IPv6 destination through the tunnel", [&] { addTunnelAdapter(); },
       *IpAddress::parse("2001:db8::10"), "Zelmor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the seed each time, otherwise adapters and routes of earlier cases would stay in
    // the choice.
    ASSERT_TRUE(network.replaceState(sim::SimNetworkState::seed()).ok());
    c.arrange();
    const sim::Egress egress = egressTo(c.destination);
    EXPECT_EQ(egress.alias, c.alias);
    EXPECT_EQ(egress.state, c.alias.empty() ? sim::EgressState::noRoute : sim::EgressState::live)
        << sim::egressStateName(egress.state);
    if (!c.alias.empty()) {
      // The LUID and the alias in the answer must describe the same interface.
      EXPECT_EQ(network.interfaceRow(egress.luid).value().alias, c.alias);
    }
  }
}

TEST_F(SimEgressTest, TheKillSwitchInForceBlocksWhatLeavesOutsideTheTunnel) {
  const Luid tunnel = tunnelTo("203.0.113.7:51820", true);
  // Steers this one address past the tunnel, which gives the filters something to block while
  // other traffic still goes through.
  addRoute(ethernet(), "198.51.100.20/32", "192.168.1.1", 0);
  sim::SimFilterEngine engine(simDir());
  firewall::FirewallKillSwitch killSwitch(engine);
  auto session = killSwitch.enable(tunnel, false);
  ASSERT_TRUE(session.ok()) << session.error().message();

  EXPECT_EQ(egressTo(kWorld).state, sim::EgressState::live);
  const sim::Egress outside = egressTo(*IpAddress::parse("198.51.100.20"));
  EXPECT_EQ(outside.state, sim::EgressState::blocked);
  EXPECT_EQ(outside.alias, "Ethernet");

  // Without the tunnel the filters stay and everything is blocked.
  ASSERT_TRUE(network.removeInterface(tunnel).ok());
  // With the tunnel gone, Ethernet's default route applies again, so the result is blocked and not
  // noRoute.
  EXPECT_EQ(egressTo(kWorld).state, sim::EgressState::blocked);

  // Closing the session lifts the filters, and both destinations are then live over Ethernet.
  session.value()->close();
  EXPECT_EQ(egressTo(kWorld).state, sim::EgressState::live);
  EXPECT_EQ(egressTo(*IpAddress::parse("198.51.100.20")).state, sim::EgressState::live);
}

TEST_F(SimEgressTest, AnAdapterWhoseServerIsSilentOrAnOfflineWorldCarryNothing) {
  struct Case {
    const char* name;
    std::optional<bool> serverAnswers;  // none: no adapter
    std::string world;                  // "world.json", empty: none
    sim::EgressState state;
    std::string alias;
  };
  // The interface is reported even when nothing gets through, so a silent server and an offline
  // world still name an alias. The last world text lacks its closing brace and therefore does not
  // parse, and such a file counts as online.
  const std::vector<Case> cases = {
      {"a server that answers", true, "", sim::EgressState::live, "Zelmor"},
      {"a server that does not answer", false, "", sim::EgressState::serverSilent, "Zelmor"},
      {"a silent server behind an adapter that is not chosen", false, "", sim::EgressState::live, "Ethernet"},
      {"an offline world, through the tunnel", true, R"({"offline": true})", sim::EgressState::offline,
       "Zelmor"},
      {"an offline world, without a tunnel", std::nullopt, R"({"offline": true})", sim::EgressState::offline,
       "Ethernet"},
      {"an online world", std::nullopt, R"({"offline": false})", sim::EgressState::live, "Ethernet"},
      {"a world file that reads as nothing", std::nullopt, R"({"offline": "yes")", sim::EgressState::live,
       "Ethernet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(network.replaceState(sim::SimNetworkState::seed()).ok());
    // The world file is not part of the network state, so the reset above does not touch it.
    // Removing a file that is not there is no error.
    std::filesystem::remove(simDir() + "/world.json");
    if (!c.world.empty()) writeFileText(simDir() + "/world.json", c.world);
    // Tests whether a value is present, not what it is: false still creates a tunnel, one whose
    // server stays silent.
    if (c.serverAnswers) tunnelTo("203.0.113.7:51820", *c.serverAnswers);
    // Expecting Ethernet although a tunnel exists means that the tunnel must not be chosen, and a
    // host route to the destination sees to that.
    if (c.alias == "Ethernet" && c.serverAnswers) addRoute(ethernet(), "198.51.100.10/32", "192.168.1.1", 0);
    const sim::Egress egress = egressTo();
    EXPECT_EQ(egress.state, c.state) << sim::egressStateName(egress.state);
    EXPECT_EQ(egress.alias, c.alias);
  }
}

TEST_F(SimEgressTest, WhatAConnectionCarriedCountsOnItsInterface) {
  const Luid tunnel = tunnelTo("203.0.113.7:51820", true);
  sim::SimEgress egress(simDir());
  // Kept for the whole test, so that it can be used again after its interface has gone.
  const sim::Egress through = egressTo();
  ASSERT_EQ(through.luid, tunnel);
  ASSERT_TRUE(egress.count(through, 65'536, 120).ok());
  ASSERT_TRUE(egress.count(through, 1'000, 80).ok());
  // Counts add up over calls: 65536 + 1000 received and 120 + 80 sent.
  EXPECT_EQ(adapterTraffic(network).received, 66'536u);
  EXPECT_EQ(adapterTraffic(network).sent, 200u);
  EXPECT_EQ(network.interfaceRow(ethernet()).value().inOctets, 0u);

  // The adapter went while the answer was on its way: nothing counts, and nothing fails.
  ASSERT_TRUE(network.removeInterface(tunnel).ok());
  EXPECT_TRUE(egress.count(through, 500, 50).ok());
  // The late bytes must not be credited to Ethernet, the interface that is left.
  EXPECT_EQ(network.interfaceRow(ethernet()).value().inOctets, 0u);
}

}  // namespace
}  // namespace brenvik::testing

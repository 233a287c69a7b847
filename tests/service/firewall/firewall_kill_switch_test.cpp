/*
 * Drives the server through kill-switch changes and checks the outcome both in what the server
 * reports and in what the simulated engine lets through. Each test sets the switch, starts a
 * tunnel, then counts filters or sessions and classifies sample packets. The fixture ties one
 * engine, one switch built on it and one server that uses the switch together on a manual clock.
 * The cases are a settings change that succeeds, a start without the service identity, and a
 * settings change that fails at its last filter.
 */
#include "service/firewall/firewall_kill_switch.h"

#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "service/net/adapters.h"
#include "service/platform/sim/sim_filter_engine.h"
#include "service/platform/sim/sim_token.h"
#include "tests/service/firewall/firewall_probes.h"
#include "tests/service/server_test_support.h"

namespace brenvik::testing {
namespace {

// The server's kill-switch orchestration over the real component and the simulated platform.
class FirewallKillSwitchTest : public ServerFixture {
protected:
  void SetUp() override {
    ServerFixture::SetUp();
    useManualClock();
    sim::grantServiceIdentity(sim::serviceSidFor("ZelmorTunnel"));
    engine = std::make_unique<sim::SimFilterEngine>(simDir());
    firewallSwitch = std::make_unique<firewall::FirewallKillSwitch>(*engine);
    server = std::make_unique<Server>(network, *firewallSwitch, serviceClock());
  }
  void TearDown() override {
    // The base teardown runs while the switch and engine still exist; the switch then goes before
    // the engine it works on.
    ServerFixture::TearDown();
    firewallSwitch.reset();
    engine.reset();
    sim::dropServiceIdentity();
  }

  sim::Verdict verdictOf(TrafficKind traffic) {
    const auto packets = packetsOf(traffic, adapterLUID(network).value_or(0));
    // The first packet's verdict stands for the whole kind, so the list must not be empty. A later
    // packet that differs is recorded as a failure without stopping the test.
    const sim::Verdict first = engine->classify(packets.front());
    for (const sim::Packet& packet : packets)
      EXPECT_EQ(engine->classify(packet), first) << packet.remote.toString();
    return first;
  }

  std::unique_ptr<sim::SimFilterEngine> engine;
  std::unique_ptr<firewall::FirewallKillSwitch> firewallSwitch;
};

TEST_F(FirewallKillSwitchTest, ALocalNetworkChangeLeavesOneSessionOfTheNewKind) {
  server->setFirewall(true, false);
  ASSERT_EQ(server->start("awg", "", starter()).dump(), R"({"ok":true})");
  ASSERT_EQ(engine->activeFilters().size(), 27u);
  const EngineHandle before = engine->activeFilters().front().session;
  EXPECT_EQ(verdictOf(TrafficKind::localNetwork), sim::Verdict::block);

  // An empty optional leaves that setting as it was: the status below still shows the kill switch
  // on.
  server->setFirewall(std::nullopt, true);
  const auto filters = engine->activeFilters();
  // Four local-network filters join the 27. A count of 58 would mean that both sessions were still
  // active.
  ASSERT_EQ(filters.size(), 31u) << "the old session is closed once the new one holds";
  EXPECT_NE(filters.front().session, before);
  EXPECT_EQ(engine->openSessions(), 1u);
  EXPECT_EQ(server->firewallStatus().dump(), R"({"blocking":true,"killSwitch":true,"lan":true})");
  EXPECT_EQ(verdictOf(TrafficKind::localNetwork), sim::Verdict::permit);
  EXPECT_EQ(verdictOf(TrafficKind::internet), sim::Verdict::block);

  server->setFirewall(false, std::nullopt);
  EXPECT_EQ(engine->openSessions(), 0u);
  EXPECT_EQ(verdictOf(TrafficKind::internet), sim::Verdict::permit);
}

TEST_F(FirewallKillSwitchTest, WithoutTheServiceIdentityTheStartSaysWhyNothingIsBlocked) {
  // The identity is looked up after the switch is constructed, so dropping it here still takes
  // effect.
  sim::dropServiceIdentity();
  server->setFirewall(true, false);
  const auto answer = server->start("awg", "", starter());
  const std::regex why("Firewall error at firewall/helpers:[0-9]+: The specified group does not exist\\.");
  // This has to be an ASSERT: reading a missing key from a const json object is undefined
  // behaviour.
  ASSERT_TRUE(answer.contains("killSwitchError")) << answer.dump();
  EXPECT_TRUE(std::regex_match(answer["killSwitchError"].get<std::string>(), why)) << answer.dump();
  const auto status = server->firewallStatus();
  EXPECT_FALSE(status["blocking"].get<bool>());
  EXPECT_EQ(status["error"], answer["killSwitchError"]);
  EXPECT_EQ(engine->openSessions(), 0u);
  EXPECT_EQ(verdictOf(TrafficKind::internet), sim::Verdict::permit);
}

TEST_F(FirewallKillSwitchTest, AFailedReapplyLeavesTheEarlierFiltersInForce) {
  server->setFirewall(true, false);
  ASSERT_EQ(server->start("awg", "", starter()).dump(), R"({"ok":true})");
  // The new session needs 31 filters, so 30 adds succeed and the 31st fails. The 27 adds of the
  // start above do not count towards this.
  engine->failCall("filterAdd", 30, kFwpAlreadyExists);  // the last filter of the new session
  server->setFirewall(std::nullopt, true);
  const auto status = server->firewallStatus();
  EXPECT_TRUE(status["blocking"].get<bool>());
  EXPECT_NE(status.value("error", "").find("Firewall error at firewall/rules:"), std::string::npos)
      << status.dump();
  // Exactly 27 shows that none of the 30 filters added before the failure took effect.
  EXPECT_EQ(engine->activeFilters().size(), 27u);
  EXPECT_EQ(verdictOf(TrafficKind::internet), sim::Verdict::block);
  EXPECT_EQ(verdictOf(TrafficKind::localNetwork), sim::Verdict::block);
}

}  // namespace
}  // namespace brenvik::testing

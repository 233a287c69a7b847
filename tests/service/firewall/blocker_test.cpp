/*
 * Runs firewall::enable against a simulated filter engine and checks what it installs and which
 * traffic then passes. A successful enable returns a session that holds one provider, one sublayer
 * and 27 filters, or 31 with the local network allowed, and closing or dropping it removes them.
 * The failure tests break one engine call at a time and expect one wrapped error and an empty
 * engine. The traffic tests classify sample packets with the session open and again after it is
 * closed.
 */
#include "service/firewall/blocker.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/platform/sim/sim_filter_engine.h"
#include "service/platform/sim/sim_token.h"
#include "tests/service/firewall/firewall_probes.h"
#include "tests/service/service_test_env.h"

namespace brenvik::testing {
namespace {

// Used both for enable and for the sample packets, which must agree for tunnel traffic to be
// recognised.
constexpr Luid kTunnel = 0x0035000000000007;

using firewall::enable;
using sim::Verdict;

class BlockerTest : public ServiceTestEnv {
protected:
  void SetUp() override {
    ServiceTestEnv::SetUp();
    // enable needs the service SID among the groups of the process token and fails without it, so
    // the identity is granted before each test.
    sim::grantServiceIdentity(sim::serviceSidFor("ZelmorTunnel"));
  }
  void TearDown() override {
    // The identity is held outside the engine member, so it would otherwise outlast the test.
    sim::dropServiceIdentity();
    ServiceTestEnv::TearDown();
  }

  // Open sessions count as well, since one could stay behind without owning any object.
  bool nothingLeft() const {
    return engine.activeFilters().empty() && engine.activeProviders().empty() &&
           engine.activeSubLayers().empty() && engine.openSessions() == 0;
  }

  // Returns the verdict shared by the sample packets of one kind. A packet that differs from the
  // first fails the test with its remote address, but the first verdict is still returned.
  // packetsOf must give at least one packet, or there would be no value to return.
  Verdict verdictOf(TrafficKind traffic) {
    std::optional<Verdict> common;
    for (const sim::Packet& packet : packetsOf(traffic, kTunnel)) {
      const Verdict verdict = engine.classify(packet);
      if (!common) common = verdict;
      EXPECT_EQ(*common, verdict) << trafficName(traffic) << " to " << packet.remote.toString();
    }
    return *common;
  }

  sim::SimFilterEngine engine;
};

TEST_F(BlockerTest, EnableCommitsTheWholePlanUnderNewKeys) {
  for (bool lan : {false, true}) {
    auto session = enable(engine, kTunnel, lan);
    ASSERT_TRUE(session.ok()) << session.error().message();
    const auto filters = engine.activeFilters();
    // Allowing the local network adds four filters.
    ASSERT_EQ(filters.size(), lan ? 31u : 27u);
    ASSERT_EQ(engine.activeProviders().size(), 1u);
    ASSERT_EQ(engine.activeSubLayers().size(), 1u);
    const Provider provider = engine.activeProviders()[0];
    const SubLayer subLayer = engine.activeSubLayers()[0];
    EXPECT_EQ(provider.display, (DisplayData{"Zelmor", "Zelmor VPN provider"}));
    EXPECT_EQ(subLayer.display, (DisplayData{"Zelmor filters", "Permissive and blocking filters"}));
    EXPECT_EQ(subLayer.weight, 0xFFFF);
    EXPECT_EQ(subLayer.providerKey, provider.key);
    EXPECT_NE(provider.key, subLayer.key);

    // What was added is the plan for these keys, this executable and this service SID, in order.
    const firewall::BaseObjects base{provider.key, subLayer.key};
    std::vector<TokenGroup> groups = sim::currentTokenGroups();
    // The last token group is taken as the service SID, so this relies on the simulation adding
    // the granted identity at the end.
    SecurityDescriptor descriptor{
        1, true, true, false, {{groups.back().sid, TrusteeType::group, AccessMode::grant, 1, 0}}};
    // The keys differ from one enable to the next, so the expected plan is built from those read
    // back from the engine.
    const auto plan =
        firewall::filterPlan(base, kTunnel, lan, {sim::SimFilterEngine::thisProcess().appId, descriptor});
    for (std::size_t i = 0; i < plan.size(); ++i)
      EXPECT_EQ(filters[i].filter, plan[i]) << "filter " << i + 1;
    session.value().close();
    EXPECT_TRUE(nothingLeft());
  }
}

TEST_F(BlockerTest, EachEnableHasItsOwnProviderAndSublayer) {
  auto first = enable(engine, kTunnel, false);
  auto second = enable(engine, kTunnel, true);
  ASSERT_TRUE(first.ok() && second.ok());
  const auto providers = engine.activeProviders();
  const auto subLayers = engine.activeSubLayers();
  ASSERT_EQ(providers.size(), 2u);
  ASSERT_EQ(subLayers.size(), 2u);
  EXPECT_NE(providers[0].key, providers[1].key);
  EXPECT_NE(subLayers[0].key, subLayers[1].key);
  EXPECT_EQ(engine.activeFilters().size(), 27u + 31u);

  // Closing the first leaves the second whole.
  first.value().close();
  const auto left = engine.activeFilters();
  ASSERT_EQ(left.size(), 31u);
  // The count alone would not show whose filters are left, so each one is traced to the second
  // session's handle.
  for (const auto& active : left)
    EXPECT_EQ(active.session, second.value().handle());
  EXPECT_EQ(engine.activeProviders().size(), 1u);
  // Only the second session allowed the local network, and its rules now decide alone.
  EXPECT_EQ(verdictOf(TrafficKind::localNetwork), Verdict::permit);
}

TEST_F(BlockerTest, CloseIsIdempotentAndADroppedSessionCloses) {
  auto session = enable(engine, kTunnel, false);
  ASSERT_TRUE(session.ok());
  session.value().close();
  // A closed session has handle 0, and closing it again must change nothing.
  EXPECT_EQ(session.value().handle(), 0u);
  session.value().close();
  EXPECT_TRUE(nothingLeft());
  {
    // There is no call to close here: the end of the scope has to do it.
    auto dropped = enable(engine, kTunnel, false);
    ASSERT_TRUE(dropped.ok());
    EXPECT_EQ(engine.openSessions(), 1u);
  }
  EXPECT_TRUE(nothingLeft());
}

// The one error names the innermost place, once, and carries the platform's text.
void expectWrappedOnce(const Error& error, const std::string& file, const std::string& text) {
  // Both strings enter the pattern as they are, so callers escape characters such as the final
  // dot. The line number may be any but 0, so edits to the sources do not break the tests.
  const std::regex form("Firewall error at " + file + ":[1-9][0-9]*: " + text);
  EXPECT_TRUE(std::regex_match(error.message(), form)) << error.message();
  // The search starts at 1 to pass over the prefix at the start, so a hit means the error was
  // wrapped twice.
  EXPECT_EQ(error.message().find("Firewall error", 1), std::string::npos) << error.message();
}

TEST_F(BlockerTest, AFailureAtEachFilterLeavesNothingBehind) {
  for (bool lan : {false, true}) {
    const int count = lan ? 31 : 27;
    // The index counts from zero: 0 fails the first filter, with none added yet, and 30 fails the
    // last of 31, with thirty to undo.
    for (int failing = 0; failing < count; ++failing) {
      SCOPED_TRACE("filter " + std::to_string(failing + 1) + (lan ? " with lan" : ""));
      engine.failCall("filterAdd", failing, kFwpAlreadyExists);
      auto session = enable(engine, kTunnel, lan);
      ASSERT_FALSE(session.ok());
      expectWrappedOnce(session.error(), "firewall/rules",
                        "An object with that GUID or LUID already exists\\.");
      EXPECT_TRUE(nothingLeft());
      // An empty engine permits everything, so a failed enable must not leave the user cut off.
      EXPECT_EQ(verdictOf(TrafficKind::internet), Verdict::permit);
    }
  }
}

TEST_F(BlockerTest, AFailureAtEachOtherStepIsWrappedWhereItIsMet) {
  // Pairs an engine or token call with the source file that the error must name when that call
  // fails.
  struct Case {
    const char* op;
    const char* file;
  };
  // The commit is the latest step to fail: the objects have been added by then, and still none may
  // remain.
  const Case cases[] = {
      {"engineOpen", "firewall/blocker"},        {"transactionBegin", "firewall/helpers"},
      {"providerAdd", "firewall/blocker"},       {"subLayerAdd", "firewall/blocker"},
      {"appIdFromFileName", "firewall/helpers"}, {"currentTokenGroups", "firewall/helpers"},
      {"transactionCommit", "firewall/helpers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    engine.failCall(c.op, 0, kErrorAccessDenied);
    auto session = enable(engine, kTunnel, true);
    ASSERT_FALSE(session.ok());
    expectWrappedOnce(session.error(), c.file, "Access is denied\\.");
    // Wrapping changes the message but keeps the platform's error code.
    EXPECT_EQ(session.error().code(), static_cast<int>(kErrorAccessDenied));
    EXPECT_TRUE(nothingLeft());
  }
}

TEST_F(BlockerTest, WithoutTheServiceIdentityEnableFailsAndLeavesNothing) {
  sim::dropServiceIdentity();
  auto session = enable(engine, kTunnel, false);
  ASSERT_FALSE(session.ok());
  expectWrappedOnce(session.error(), "firewall/helpers", "The specified group does not exist\\.");
  // 1319 is the Windows code ERROR_NO_SUCH_GROUP, in keeping with the message above.
  EXPECT_EQ(session.error().code(), 1319);
  EXPECT_TRUE(nothingLeft());
}

// The verdicts expected for one kind of traffic, with the local network shut out and with it
// allowed.
struct Row {
  TrafficKind traffic;
  Verdict withoutLan;
  Verdict withLan;
};

TEST_F(BlockerTest, ClassifiesTrafficWhileOnAndPassesAllAfterClose) {
  // Only the local network row differs between its two columns; internet traffic outside the
  // tunnel is blocked in both.
  const Row rows[] = {
      {TrafficKind::internet, Verdict::block, Verdict::block},
      {TrafficKind::tunnel, Verdict::permit, Verdict::permit},
      {TrafficKind::loopback, Verdict::permit, Verdict::permit},
      {TrafficKind::dhcpNdp, Verdict::permit, Verdict::permit},
      {TrafficKind::localNetwork, Verdict::block, Verdict::permit},
      {TrafficKind::service, Verdict::permit, Verdict::permit},
  };
  for (bool lan : {false, true}) {
    SCOPED_TRACE(lan ? "with lan" : "without lan");
    auto session = enable(engine, kTunnel, lan);
    ASSERT_TRUE(session.ok());
    for (const Row& row : rows)
      EXPECT_EQ(verdictOf(row.traffic), lan ? row.withLan : row.withoutLan) << trafficName(row.traffic);
    session.value().close();
    // Goes through the kinds given by allTraffic, so what was blocked a moment ago must pass
    // again.
    for (TrafficKind traffic : allTraffic())
      EXPECT_EQ(verdictOf(traffic), Verdict::permit) << trafficName(traffic);
  }
}

TEST_F(BlockerTest, TheServicePermitNeedsBothItsExecutableAndItsSid) {
  auto session = enable(engine, kTunnel, false);
  ASSERT_TRUE(session.ok());
  // Starts from a packet that is permitted. Each copy below then loses one of the two marks, the
  // SID or the executable, so a block can be put down to that one.
  sim::Packet own = packetsOf(TrafficKind::service, kTunnel).front();
  ASSERT_EQ(engine.classify(own), Verdict::permit);

  sim::Packet sameProgramNoSid = own;
  sameProgramNoSid.localPort = 50100;
  sameProgramNoSid.process.groups = otherProcess().groups;
  EXPECT_EQ(engine.classify(sameProgramNoSid), Verdict::block);

  sim::Packet otherProgramWithSid = own;
  otherProgramWithSid.localPort = 50101;
  otherProgramWithSid.process.appId = otherProcess().appId;
  EXPECT_EQ(engine.classify(otherProgramWithSid), Verdict::block);
}

TEST_F(BlockerTest, ALanResolverIsReachableOnlyWithTheLocalNetworkAllowed) {
  // Protocol 17 is UDP and port 53 is DNS, so this is a lookup sent to a resolver on the local
  // network.
  const sim::Packet query = probe(sim::Direction::outbound, "192.168.1.20", 50200, "192.168.1.1", 53, 17);
  sim::Packet ownQuery = probe(sim::Direction::outbound, "192.168.1.20", 50201, "9.9.9.9", 53, 17);
  // With the service's own process on it, this query falls under the service permit and may reach
  // a public resolver even while the local network is shut out.
  ownQuery.process = sim::SimFilterEngine::thisProcess();
  {
    auto session = enable(engine, kTunnel, false);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(engine.classify(query), Verdict::block);
    EXPECT_EQ(engine.classify(ownQuery), Verdict::permit);
  }
  // The first session ended with its scope, so only the rules that allow the local network are in
  // force here.
  auto session = enable(engine, kTunnel, true);
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(engine.classify(query), Verdict::permit);
}

}  // namespace
}  // namespace brenvik::testing

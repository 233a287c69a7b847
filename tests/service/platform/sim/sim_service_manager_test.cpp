#include "service/platform/sim/sim_service_manager.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "service/platform/sim/sim_token.h"
#include "tests/service/installed_service_env.h"

namespace brenvik::sim {
namespace {

constexpr std::uint32_t kStop = 1, kInterrogate = 4, kPower = 13;

class SimServiceManagerTest : public brenvik::testing::InstalledServiceEnv {
protected:
  ServiceConfig brenvikService() const {
    ServiceConfig config;
    config.name = "ZelmorTunnel";
    config.displayName = "Zelmor VPN";
    config.commandLine = BRENVIK_PATH;
    return config;
  }
  bool logged(const std::string& message) const {
    const auto lines = logMessages();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
};

TEST_F(SimServiceManagerTest, TheRegistryKeepsWhatWasCreated) {
  ServiceConfig config = brenvikService();
  config.description = "keeps the tunnel";
  config.commandLine = "\"/opt/with space/brenvik\"";
  ASSERT_TRUE(manager.create(config));
  ASSERT_TRUE(manager.setRecovery("ZelmorTunnel", {{2000}, {5000}}, 86400));
  ASSERT_TRUE(manager.registerEventSource({"ZelmorTunnel", "Application", "%SystemRoot%\\x.exe", 7}));

  // A second manager object reads the same file.
  SimServiceManager other(simDir());
  const auto stored = other.config("ZelmorTunnel");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored.value().description, "keeps the tunnel");
  EXPECT_EQ(stored.value().commandLine, "\"/opt/with space/brenvik\"");
  EXPECT_EQ(stored.value().startType, 2U);
  EXPECT_EQ(stored.value().sidType, 1U);
  const auto recovery = other.recovery("ZelmorTunnel");
  ASSERT_TRUE(recovery);
  ASSERT_EQ(recovery.value().first.size(), 2U);
  EXPECT_EQ(recovery.value().first[1].restartDelayMs, 5000U);
  EXPECT_EQ(recovery.value().second, 86400U);
  const auto source = other.eventSource("ZelmorTunnel");
  ASSERT_TRUE(source);
  EXPECT_EQ(source.value().messageFile, "%SystemRoot%\\x.exe");
  EXPECT_EQ(other.query("ZelmorTunnel").value().state, ServiceState::Stopped);
}

TEST_F(SimServiceManagerTest, CallsFailWithTheSystemsCodes) {
  EXPECT_TRUE(manager.query("ZelmorTunnel").error().hasCode(1060));
  EXPECT_TRUE(manager.remove("ZelmorTunnel").error().hasCode(1060));
  EXPECT_TRUE(manager.start("ZelmorTunnel").error().hasCode(1060));
  ASSERT_TRUE(manager.create(brenvikService()));
  EXPECT_TRUE(manager.create(brenvikService()).error().hasCode(1073));
  EXPECT_TRUE(manager.control("ZelmorTunnel", {kStop, 0}).error().hasCode(1062));
  ASSERT_TRUE(manager.remove("ZelmorTunnel"));
  EXPECT_FALSE(manager.config("ZelmorTunnel"));
}

TEST_F(SimServiceManagerTest, AProgramThatNeverReachesTheDispatcherFailsToStart) {
  ServiceConfig config = brenvikService();
  config.commandLine = root() + "/missing-program";
  ASSERT_TRUE(manager.create(config));
  EXPECT_TRUE(manager.start("ZelmorTunnel").error().hasCode(1053));
  ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));
  EXPECT_EQ(manager.query("ZelmorTunnel").value().state, ServiceState::Stopped);
}

TEST_F(SimServiceManagerTest, AStartedServiceRunsStopsAndReportsItsExit) {
  ASSERT_TRUE(manager.create(brenvikService()));
  ASSERT_TRUE(manager.start("ZelmorTunnel"));
  EXPECT_TRUE(manager.start("ZelmorTunnel").error().hasCode(1056));

  // The interrogation is taken once the service serves, so its answer is the running state.
  const auto running = manager.control("ZelmorTunnel", {kInterrogate, 0});
  ASSERT_TRUE(running) << running.error().message();
  EXPECT_EQ(running.value().state, ServiceState::Running);
  EXPECT_EQ(running.value().controlsAccepted, 0x45U);
  const auto queried = manager.query("ZelmorTunnel").value();
  EXPECT_EQ(queried.state, ServiceState::Running);
  EXPECT_NE(queried.processId, 0);
  EXPECT_EQ(running.value().processId, queried.processId);

  // The manager gave the process the service's own identity.
  const auto groups = tokenGroupsOf(queried.processId);
  ASSERT_TRUE(groups);
  const Sid serviceSid = serviceSidFor("ZelmorTunnel");
  EXPECT_TRUE(
      std::any_of(groups->begin(), groups->end(), [&](const TokenGroup& g) { return g.sid == serviceSid; }));

  EXPECT_EQ(manager.control("ZelmorTunnel", {kPower, 1234}).value().state, ServiceState::Running);
  const auto stopping = manager.control("ZelmorTunnel", {kStop, 0});
  ASSERT_TRUE(stopping);
  EXPECT_EQ(stopping.value().state, ServiceState::StopPending);
  ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));

  const auto stopped = manager.query("ZelmorTunnel").value();
  EXPECT_EQ(stopped.state, ServiceState::Stopped);
  EXPECT_EQ(stopped.win32ExitCode, 0U);
  EXPECT_EQ(stopped.serviceSpecificExitCode, 0U);
  EXPECT_TRUE(logged("power: "));
  EXPECT_TRUE(logged("════ SERVICE stopping (stop)"));
  EXPECT_FALSE(std::filesystem::exists(pipe()));
  EXPECT_FALSE(std::filesystem::exists(SimServiceManager::controlPath(simDir(), "ZelmorTunnel")));
}

TEST_F(SimServiceManagerTest, AServerThatCannotListenEndsWithServiceSpecificCodeOne) {
  brenvik::testing::writeFileText(root() + "/not-a-folder", "");
  setenv("ZELMOR_PIPE", (root() + "/not-a-folder/pipe").c_str(), 1);
  ASSERT_TRUE(manager.create(brenvikService()));
  ASSERT_TRUE(manager.start("ZelmorTunnel"));
  ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));
  const auto stopped = manager.query("ZelmorTunnel").value();
  EXPECT_EQ(stopped.state, ServiceState::Stopped);
  EXPECT_EQ(stopped.win32ExitCode, kServiceSpecificError);
  EXPECT_EQ(stopped.serviceSpecificExitCode, 1U);
  const auto lines = logMessages();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("start: ", 0) == 0; }));
}

}  // namespace
}  // namespace brenvik::sim

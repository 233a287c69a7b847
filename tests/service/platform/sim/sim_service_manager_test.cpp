/*
 * Runs the service program under the simulated service manager and checks the stored registry, the
 * error codes, the life of the process and its restart after a crash. A started service sits below
 * a supervisor process, which starts it again or gives it up, so some tests follow both processes
 * as well as the reported state. Changes happen in other processes, so an interrogation or a wait
 * comes before a state is read. The last test covers the restart rule alone, with times passed in
 * as numbers.
 */
#include "service/platform/sim/sim_service_manager.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "service/platform/sim/restart_policy.h"
#include "service/platform/sim/sim_token.h"
#include "tests/service/installed_service_env.h"

namespace brenvik::sim {
namespace {

constexpr std::uint32_t kStop = 1, kInterrogate = 4, kPower = 13;

// Returns 0 when the stat file cannot be read or holds no closing bracket.
int parentOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program name stands in brackets and may itself hold spaces or brackets, so the last one
  // marks its end. In \"12 (brenvik) S 77 1\" the step of 4 passes \") S \" and atoi reads 77.
  const auto close = text.rfind(')');
  return close == std::string::npos ? 0 : std::atoi(text.c_str() + close + 4);  // ") S <ppid>"
}

// A running process watched from before whatever ends it, so its end cannot be missed.
class ProcessWatch {
public:
  // A pidfd stays bound to this one process even if its id is given out again, and it also works
  // for a process that is not a child of the test, which waitpid does not. A failed open leaves
  // -1.
  explicit ProcessWatch(int pid) : _fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~ProcessWatch() {
    if (_fd >= 0) close(_fd);
  }
  // The destructor closes the descriptor, so a copy would close it a second time.
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  // False when the process still runs after `guard`, which only a fault makes it wait for.
  bool ended(std::chrono::milliseconds guard = std::chrono::seconds(20)) const {
    // The descriptor turns readable when the process ends. With -1 poll would ignore the entry and
    // sit out the whole guard time, so that case is answered first.
    pollfd watch{_fd, POLLIN, 0};
    return _fd >= 0 && poll(&watch, 1, static_cast<int>(guard.count())) == 1;
  }

private:
  int _fd;
};

class SimServiceManagerTest : public brenvik::testing::InstalledServiceEnv {
protected:
  // Start type and SID type keep their defaults, which the registry test reads back as 2 and 1.
  ServiceConfig brenvikService() const {
    ServiceConfig config;
    config.name = "ZelmorTunnel";
    config.displayName = "Zelmor VPN";
    config.commandLine = BRENVIK_PATH;
    return config;
  }
  // Compares whole messages; a message that merely contains the text does not count.
  bool logged(const std::string& message) const {
    const auto lines = logMessages();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
};

TEST_F(SimServiceManagerTest, TheRegistryKeepsWhatWasCreated) {
  ServiceConfig config = brenvikService();
  config.description = "keeps the tunnel";
  // The quotes are part of the stored command line: they hold a path with a space together and
  // must come back unchanged.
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
  // The service exists but has not been started, so the code is 1062 and not the 1060 of an
  // unknown name.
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
  // The service counts as started once start has returned, so no wait for Running is needed before
  // this refusal.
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

  // The power event reaches the service, as the log check below confirms, and leaves its state
  // alone.
  EXPECT_EQ(manager.control("ZelmorTunnel", {kPower, 1234}).value().state, ServiceState::Running);
  // The stop is answered while the service is still closing down, so the exit codes and the
  // removed pipe are checked after the wait.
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
  // A plain file stands where the pipe's folder would be, so nothing can be created below it. The
  // variable is set before start, so that it is in the environment when the service process is
  // launched.
  brenvik::testing::writeFileText(root() + "/not-a-folder", "");
  setenv("ZELMOR_PIPE", (root() + "/not-a-folder/pipe").c_str(), 1);
  ASSERT_TRUE(manager.create(brenvikService()));
  ASSERT_TRUE(manager.start("ZelmorTunnel"));
  ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));
  const auto stopped = manager.query("ZelmorTunnel").value();
  EXPECT_EQ(stopped.state, ServiceState::Stopped);
  // This value says that the service's own code is in the second field. start succeeded all the
  // same, because the service failed after it had come up far enough to be counted as started.
  EXPECT_EQ(stopped.win32ExitCode, kServiceSpecificError);
  EXPECT_EQ(stopped.serviceSpecificExitCode, 1U);
  const auto lines = logMessages();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("start: ", 0) == 0; }));
}

TEST_F(SimServiceManagerTest, ACrashedServiceIsStartedAgainButAStoppedOneIsNot) {
  ASSERT_TRUE(manager.create(brenvikService()));
  ASSERT_TRUE(manager.setRecovery("ZelmorTunnel", {{0}, {0}}, 86400));
  ASSERT_TRUE(manager.start("ZelmorTunnel"));
  // The interrogation is answered once the service serves, so the process id read next belongs to
  // a service that is fully up.
  ASSERT_EQ(manager.control("ZelmorTunnel", {kInterrogate, 0}).value().state, ServiceState::Running);
  const int first = runningPid();
  const int supervisor = parentOf(first);
  ASSERT_NE(supervisor, getpid()) << "the service is not a child of whoever started it";

  const ProcessWatch firstRun(first);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  // Without this wait the state of the first run could still read as running, and the next call
  // could return before the restart.
  ASSERT_TRUE(firstRun.ended());
  ASSERT_TRUE(manager.waitUntilRunning("ZelmorTunnel"));
  const int second = runningPid();
  EXPECT_NE(second, first);
  // The supervisor outlives the crash and is itself the parent of the second run.
  EXPECT_EQ(parentOf(second), supervisor);
  EXPECT_EQ(manager.control("ZelmorTunnel", {kInterrogate, 0}).value().state, ServiceState::Running);

  const ProcessWatch watcher(supervisor);
  ASSERT_TRUE(manager.control("ZelmorTunnel", {kStop, 0}));
  ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));
  EXPECT_TRUE(watcher.ended()) << "the manager gave up the service once it stopped";
  const auto stopped = manager.query("ZelmorTunnel").value();
  EXPECT_EQ(stopped.state, ServiceState::Stopped);
  EXPECT_EQ(stopped.win32ExitCode, 0U);
}

TEST_F(SimServiceManagerTest, WithoutRecoveryActionsACrashedServiceStaysDown) {
  ASSERT_TRUE(manager.create(brenvikService()));
  ASSERT_TRUE(manager.start("ZelmorTunnel"));
  ASSERT_EQ(manager.control("ZelmorTunnel", {kInterrogate, 0}).value().state, ServiceState::Running);
  // The supervisor is watched here, not the service: with no recovery actions it ends too, and the
  // crash has to be on record by then, because the query follows at once.
  const ProcessWatch watcher(parentOf(runningPid()));
  ASSERT_EQ(kill(runningPid(), SIGKILL), 0);
  ASSERT_TRUE(watcher.ended());
  const auto crashed = manager.query("ZelmorTunnel").value();
  EXPECT_EQ(crashed.state, ServiceState::Stopped);
  EXPECT_EQ(crashed.win32ExitCode, 1067U);  // the process terminated unexpectedly
}

TEST(RestartPolicy, CountsFailuresUntilAWholeResetPeriodPasses) {
  struct Step {
    std::int64_t atMs;
    std::optional<std::uint32_t> delayMs;
  };
  // The reset period is given in seconds and the failure times in milliseconds, so 86400 here
  // equals the 86,400,000 of day below.
  RestartPolicy policy({2000, 5000, 30000}, 86400);
  const std::int64_t day = 86'400'000;
  // The gap counts from the previous failure. From 30 to 30 + day - 1 it is 86,399,999, one short,
  // so the delay stays at 30000; from there to 30 + 2 * day it is 86,400,001, so the delays begin
  // again at 2000. One policy carries the count through the list, so the steps depend on their
  // order.
  const std::vector<Step> steps = {
      {0, 2000},
      {10, 5000},
      {20, 30000},
      {30, 30000},            // the last delay from then on
      {30 + day - 1, 30000},  // not a whole period yet
      {30 + 2 * day, 2000},   // a day without failures: afresh
  };
  for (const Step& step : steps)
    EXPECT_EQ(policy.onFailure(step.atMs), step.delayMs) << "at " << step.atMs;
  // With no delays configured the answer is no value at all, which differs from a delay of 0, an
  // immediate restart.
  RestartPolicy none({}, 86400);
  EXPECT_EQ(none.onFailure(0), std::nullopt);
}

}  // namespace
}  // namespace brenvik::sim

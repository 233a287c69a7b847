/*
 * Drives the service's control loop without a real manager or socket. ScriptedControls hands
 * execute() a fixed list of requests and collects the statuses it reports, while FakeRuntime takes
 * the server's place and blocks in serve() until close() is called. The flag that close() sets
 * belongs to the fixture, so it can still be read once execute() has returned. The tests then
 * compare reports, exit value and log lines.
 */
#include "service/modes/tunnel_service.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <gtest/gtest.h>

#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

// The manager's far end: a scripted list of requests, then the end of the stream.
class ScriptedControls final : public ServiceControls {
public:
  explicit ScriptedControls(std::deque<ControlRequest> requests) : _requests(std::move(requests)) {}
  std::optional<ControlRequest> next() override {
    // Once the script is used up, each further call reports the end of the stream again.
    if (_requests.empty()) return std::nullopt;
    auto request = _requests.front();
    _requests.pop_front();
    return request;
  }
  void report(const ServiceStatus& status) override { reports.push_back(status); }
  std::vector<ServiceStatus> reports;

private:
  std::deque<ControlRequest> _requests;
};

// A server that serves until it is closed.
class FakeRuntime final : public ServiceRuntime {
public:
  explicit FakeRuntime(std::atomic<bool>& closed) : _closed(closed) {}
  std::string path() const override { return "fake"; }
  void serve() override {
    std::unique_lock lock(_mutex);
    // The flag is checked before the first sleep, so serve() returns at once if close() came
    // earlier.
    _changed.wait(lock, [&] { return _closed.load(); });
  }
  void close() override {
    {
      std::lock_guard lock(_mutex);
      // The flag is atomic but still set under the mutex. Otherwise the change could fall between
      // the check in serve() and its sleep, and the notification would be lost.
      _closed = true;
    }
    _changed.notify_all();
  }

private:
  std::atomic<bool>& _closed;
  std::mutex _mutex;
  std::condition_variable _changed;
};

class TunnelServiceTest : public testing::ServiceTestEnv {
protected:
  TunnelService service() {
    // The lambda keeps a pointer to the fixture, so the service must not outlive it. The flag is
    // not cleared between runs: a second service in the same test would find its server already
    // closed.
    return TunnelService([this]() -> Result<std::unique_ptr<ServiceRuntime>> {
      return std::unique_ptr<ServiceRuntime>(std::make_unique<FakeRuntime>(closed));
    });
  }
  // Compares whole messages, so "power: " matches only a line with nothing after the prefix.
  bool logged(const std::string& message) const {
    const auto lines = logMessages();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
  std::atomic<bool> closed = false;
};

// These are the raw request codes, so the tests also pin the numbers the service reacts to, apart
// from the ServiceControl enum.
constexpr std::uint32_t kStop = 1, kInterrogate = 4, kShutdown = 5, kPower = 13;

TEST_F(TunnelServiceTest, StopReportsEachStateAndClosesTheServer) {
  ScriptedControls controls({{kInterrogate, 0}, {kStop, 0}});
  const ServiceExit exit = service().execute(controls);
  EXPECT_FALSE(exit.serviceSpecific);
  EXPECT_EQ(exit.code, 0U);
  EXPECT_TRUE(closed);
  ASSERT_EQ(controls.reports.size(), 4U);
  EXPECT_EQ(controls.reports[0].state, ServiceState::StartPending);
  EXPECT_EQ(controls.reports[0].controlsAccepted, 0U);
  EXPECT_EQ(controls.reports[1].state, ServiceState::Running);
  // The value is 0x40, 0x04 and 0x01 combined. Controls are accepted while running, and none
  // during the pending states before and after.
  EXPECT_EQ(controls.reports[1].controlsAccepted, 0x45U);
  EXPECT_EQ(controls.reports[2].state, ServiceState::Running);  // the interrogation's answer
  EXPECT_EQ(controls.reports[3].state, ServiceState::StopPending);
  EXPECT_EQ(controls.reports[3].controlsAccepted, 0U);
  EXPECT_TRUE(logged("════ SERVICE stopping (stop)"));
}

TEST_F(TunnelServiceTest, ShutdownNamesTheSystemGoingDown) {
  ScriptedControls controls({{kShutdown, 0}});
  service().execute(controls);
  EXPECT_TRUE(logged("════ SERVICE stopping (Windows shuts down)"));
  EXPECT_TRUE(closed);
}

TEST_F(TunnelServiceTest, TheEndOfTheControlStreamStillClosesTheServer) {
  ScriptedControls controls({});
  const ServiceExit exit = service().execute(controls);
  EXPECT_EQ(exit.code, 0U);
  EXPECT_TRUE(closed);
  // Without a stop request there is no stop-pending report, so running stays the last status even
  // though the server was closed.
  EXPECT_EQ(controls.reports.back().state, ServiceState::Running);
  for (const auto& line : logMessages())
    EXPECT_EQ(line.find("SERVICE stopping"), std::string::npos) << line;
}

TEST_F(TunnelServiceTest, PowerEventsAreLoggedByNameAndAnsweredWithTheStatus) {
  // Event 99 has no name, so its line ends right after the prefix, yet it is answered like the
  // named ones.
  ScriptedControls controls(
      {{kPower, 4}, {kPower, 7}, {kPower, 18}, {kPower, 10}, {kPower, 99}, {200, 0}, {kStop, 0}});
  service().execute(controls);
  for (const char* line : {"power: going to sleep", "power: woke up", "power: woke up (automatic)",
                           "power: power source changed", "power: "}) {
    EXPECT_TRUE(logged(line)) << line;
  }
  // Start pending, running, five power answers (the unknown request gets none), stop pending.
  EXPECT_EQ(controls.reports.size(), 8U);
}

TEST_F(TunnelServiceTest, AServerThatCannotStartEndsWithTheServiceSpecificCodeOne) {
  TunnelService failing(
      []() -> Result<std::unique_ptr<ServiceRuntime>> { return Error("pipe: address in use"); });
  ScriptedControls controls({{kStop, 0}});
  const ServiceExit exit = failing.execute(controls);
  EXPECT_TRUE(exit.serviceSpecific);
  EXPECT_EQ(exit.code, 1U);
  EXPECT_TRUE(logged("start: pipe: address in use"));
  // A failed start ends execute() before it reports running, and the scripted stop brings no
  // stop-pending report.
  ASSERT_EQ(controls.reports.size(), 1U);
  EXPECT_EQ(controls.reports[0].state, ServiceState::StartPending);
}

TEST_F(TunnelServiceTest, TheStartLineNamesVersionProcessAndEngineLogLevel) {
  ScriptedControls controls({});
  service().execute(controls);
  const auto lines = logMessages();
  ASSERT_FALSE(lines.empty());
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the line begins with this text.
  EXPECT_EQ(lines.front().rfind("════ SERVICE 2.5.0 started: ", 0), 0U) << lines.front();
  // execute() runs inside the test's own process, so the id in the line is that of the test.
  EXPECT_NE(lines.front().find(", pid " + std::to_string(getpid()) + ", Xray log warning"),
            std::string::npos);
}

}  // namespace
}  // namespace brenvik

/*
 * Drives one Server per test through starts, stops, kill switch settings, closing and watchdog
 * periods, and compares its status JSON, log and kill switch events with exact expected text. Time
 * comes from a manual clock, so durations and `since` values are fixed numbers. The server calls a
 * starter inside start() to get its tunnel, and tunnels made by starter() stay in `tunnels` under
 * `tunnelsMutex`. Tests of races hold one thread at a Gate, let the other side act and then open
 * it. makeServer() has to come before any call on the server.
 */
#include "service/server.h"

#include <algorithm>
#include <thread>

#include "service/common/settings.h"
#include "service/net/adapters.h"
#include "service/net/internet_path.h"
#include "tests/service/server_test_support.h"

namespace brenvik {
namespace {

using testing::Gate;
using testing::TestTunnel;
using Lines = std::vector<std::string>;

class ServerTest : public testing::ServerFixture {
protected:
  void SetUp() override {
    ServerFixture::SetUp();
    useManualClock();
  }
  // The log without snapshot blocks and without the lines that start with `prefix`.
  Lines lines(const std::string& prefix = "\u2500") const { return logMessagesWithout(prefix); }
  // Null until a starter() tunnel exists; failing starters record nothing. The lock is needed
  // because some tests run starts on other threads.
  std::shared_ptr<TestTunnel> lastTunnel() {
    std::lock_guard lock(tunnelsMutex);
    return tunnels.empty() ? nullptr : tunnels.back();
  }
  std::string status() { return server->status().answer.dump(); }
  // One watchdog period, then waits until the watchdog has handled it.
  void tick() {
    manualClock->advance(Settings::timing().watchTick);
    // waitForWatchTicks() gets a running total, so the counter goes up first. Without the wait a
    // test could look at the state before the watchdog has acted.
    server->waitForWatchTicks(++ticks);
  }
  // Counts in steps of 2 s, the watchdog period these tests expect, and rounds up: 30 s gives 15
  // ticks, 3 s would give 2.
  void ticksFor(std::chrono::seconds span) {
    for (auto left = span; left > std::chrono::seconds(0); left -= std::chrono::seconds(2))
      tick();
  }
  // Needs an adapter on the network, since the optional is dereferenced unchecked.
  std::string luidText() { return std::to_string(*adapterLUID(network)); }

  // Periods waited for through tick(); clock moves made without it are not counted.
  std::uint64_t ticks = 0;
};

// The clock stands still during the start, hence "0 ms" and a `since` equal to the clock's first
// reading. The stop 65 s later reports 1m5s, and 2048 bytes read as 2.0 KB.
TEST_F(ServerTest, StartAndStopMoveTheStateAndLogTheirSteps) {
  makeServer();
  EXPECT_EQ(server->start("xray", "first try", starter([](TestTunnel& t) {
                            t.received = 2048;
                            t.sent = 512;
                          })),
            (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(status(), R"({"since":1714557600000,"state":"connected"})");
  manualClock->advance(std::chrono::seconds(65));
  server->stop("app");
  EXPECT_EQ(status(), R"({"state":"disconnected"})");
  EXPECT_EQ(lastTunnel()->stops, 1);
  // The watchdog may have ticked during those 65 s.
  EXPECT_EQ(lines("alive:"),
            (Lines{"════ START xray first try", "started xray in 0 ms",
                   "════ STOP xray (app) after 1m5s, in 2.0 KB / out 512 B, last: test tunnel ok",
                   "stopped in 0 ms"}));
}

// The steps share one server, so an expected status also depends on the steps before it: the last
// stop has to clear the error that the failed start left.
TEST_F(ServerTest, StateTableOfStartsAndStops) {
  makeServer();
  struct Step {
    std::string action;  // "ok", "fail", "stop"
    std::string status;
  };
  const Step steps[] = {
      {"stop", R"({"state":"disconnected"})"},
      {"fail", R"({"error":"start","state":"disconnected"})"},
      {"ok", R"({"since":1714557600000,"state":"connected"})"},
      {"ok", R"({"since":1714557600000,"state":"connected"})"},  // replaces the first tunnel
      {"fail", R"({"error":"start","state":"disconnected"})"},   // the tunnel before is gone
      {"stop", R"({"state":"disconnected"})"},
  };
  for (const Step& step : steps) {
    if (step.action == "stop") {
      server->stop("app");
    } else if (step.action == "ok") {
      EXPECT_EQ(server->start("awg", "", starter()).dump(), R"({"ok":true})");
    } else {
      EXPECT_EQ(server->start("awg", "", failingStarter("no route")).dump(), R"({"error":"no route"})");
    }
    EXPECT_EQ(status(), step.status) << step.action;
  }
  std::lock_guard lock(tunnelsMutex);
  // Only the two "ok" steps record a tunnel. The first is stopped by the start that replaces it,
  // the second by the failing start, so the closing stop finds none and neither count reaches 2.
  ASSERT_EQ(tunnels.size(), 2u);
  EXPECT_EQ(tunnels[0]->stops, 1);
  EXPECT_EQ(tunnels[1]->stops, 1);
  EXPECT_FALSE(adapterLUID(network).has_value());
}

TEST_F(ServerTest, AFailedStartLogsItsTimeAndError) {
  makeServer();
  (void)server->start("xray", "", [this]() -> Result<std::shared_ptr<Tunnel>> {
    // The starter moves the clock itself, so the time measured around it is exactly 1500 ms.
    manualClock->advance(std::chrono::milliseconds(1500));
    return Error("xray: config rejected");
  });
  EXPECT_EQ(lines(), (Lines{"════ START xray ", "START FAILED after 1500 ms: xray: config rejected"}));
}

TEST_F(ServerTest, ACrashingStarterLeavesNoConnectingState) {
  makeServer();
  // start() lets the exception through to its caller, yet must leave the connecting state on the
  // way out; otherwise status() would go on reporting a start that no longer runs.
  EXPECT_THROW(
      (void)server->start(
          "xray", "", []() -> Result<std::shared_ptr<Tunnel>> { throw std::runtime_error("bad engine"); }),
      std::runtime_error);
  EXPECT_EQ(status(), R"({"error":"start","state":"disconnected"})");
}

// A raw line break in the note would let the rest pass for a log entry of its own. It has to come
// out as a backslash and an n, and the escape byte as the text \x1b.
TEST_F(ServerTest, NotesAreLoggedWithTheirControlCharactersEscaped) {
  makeServer();
  (void)server->start("xray", "city\n2024-05-01 10:00:00.000 kill switch down (app)\x1b[0m",
                      failingStarter("x"));
  EXPECT_EQ(lines().front(), "════ START xray city\\n2024-05-01 10:00:00.000 kill switch down (app)\\x1b[0m");
}

TEST_F(ServerTest, KillSwitchComesUpWithTheNextTunnelAndFollowsItsSettings) {
  makeServer();
  // An empty optional leaves that setting as it is, here the local network at false. Without a
  // tunnel the wish is only stored, and no session opens.
  server->setFirewall(true, std::nullopt);
  EXPECT_TRUE(killSwitch.events().empty());
  EXPECT_FALSE(killSwitchActive());

  EXPECT_EQ(server->start("awg", "", starter()).dump(), R"({"ok":true})");
  const std::string luid = luidText();
  EXPECT_EQ(killSwitch.events(), (Lines{"enable 1 lan=false"}));
  EXPECT_TRUE(killSwitchActive());
  EXPECT_EQ(server->firewallStatus().dump(), R"({"blocking":true,"killSwitch":true,"lan":false})");

  server->setFirewall(std::nullopt, true);  // a new session, then the old one goes
  // The order matters: session 2 is open before session 1 closes, so there is no moment without
  // filters.
  EXPECT_EQ(killSwitch.events(), (Lines{"enable 1 lan=false", "enable 2 lan=true", "close 1"}));
  server->setFirewall(true, true);  // nothing new
  server->setFirewall(std::nullopt, std::nullopt);
  // Two sessions made and one closed leave 1; neither call above opened another.
  EXPECT_EQ(killSwitch.openSessions(), 1);

  server->setFirewall(false, std::nullopt);
  EXPECT_EQ(killSwitch.openSessions(), 0);
  EXPECT_FALSE(killSwitchActive());
  // The prefix drops the START line. The two calls that changed nothing left no line either.
  EXPECT_EQ(lines("════"), (Lines{"kill switch true, local network false", "started awg in 0 ms",
                                  "kill switch up for adapter " + luid + " (local network false) in 0 ms",
                                  "kill switch true, local network true",
                                  "kill switch up for adapter " + luid + " (local network true) in 0 ms",
                                  "kill switch false, local network true", "kill switch down (turned off)"}));
}

// The second start ends without a tunnel, but the session opened for the first one stays, so the
// block holds until the app asks for a stop.
TEST_F(ServerTest, FiltersStayAcrossAFailedStartAndGoWithTheAppsStop) {
  makeServer();
  server->setFirewall(true, false);
  (void)server->start("awg", "", starter());
  (void)server->start("awg", "", failingStarter("handshake timed out"));
  EXPECT_EQ(status(), R"({"blocking":true,"error":"start","state":"disconnected"})");
  EXPECT_EQ(killSwitch.openSessions(), 1);

  server->stop("app");
  EXPECT_EQ(status(), R"({"state":"disconnected"})");
  EXPECT_EQ(killSwitch.openSessions(), 0);
  EXPECT_EQ(lines().back(), "kill switch down (app)");
  const std::size_t before = lines().size();
  server->stop("app");  // nothing left to release: nothing logged
  EXPECT_EQ(lines().size(), before);
}

// A refused filter does not fail the start: the answer says ok and carries the error beside it,
// and firewallStatus() shows both the wish and why it is not met.
TEST_F(ServerTest, AKillSwitchThatCannotBeEnforcedIsReportedWithTheStart) {
  makeServer();
  killSwitch.failWith("Firewall error at firewall/blocker:42: access denied");
  server->setFirewall(true, std::nullopt);
  EXPECT_EQ(server->start("xray", "", starter()).dump(),
            R"({"killSwitchError":"Firewall error at firewall/blocker:42: access denied","ok":true})");
  EXPECT_EQ(server->firewallStatus().dump(),
            R"({"blocking":false,"error":"Firewall error at firewall/blocker:42: access denied",)"
            R"("killSwitch":true,"lan":false})");
  EXPECT_EQ(lines("════").back(), "kill switch: ERROR Firewall error at firewall/blocker:42: access denied");

  // With the failure lifted, a changed local network setting makes the server try again for the
  // running tunnel, and success clears the stored error.
  killSwitch.failWith(std::nullopt);
  server->setFirewall(std::nullopt, true);
  EXPECT_EQ(server->firewallStatus().dump(), R"({"blocking":true,"killSwitch":true,"lan":true})");
}

TEST_F(ServerTest, WithoutAnAdapterTheBlockStaysAsItWas) {
  Timing timing;
  timing.adapterLookupTries = 3;
  Settings::setTimingForTesting(timing);
  makeServer();
  server->setFirewall(true, std::nullopt);
  // start() waits on the manual clock between lookups, so it needs its own thread while this one
  // moves the time.
  std::thread starting([&] {
    EXPECT_EQ(server
                  ->start("xray", "",
                          []() -> Result<std::shared_ptr<Tunnel>> {
                            // A tunnel without a network creates no adapter, so the lookups find
                            // nothing.
                            return std::shared_ptr<Tunnel>(std::make_shared<TestTunnel>(nullptr));
                          })
                  .dump(),
              R"({"killSwitchError":"no Zelmor adapter to allow","ok":true})");
  });
  // Three lookups, 100 ms apart on the clock.
  // The watchdog's wait is the first one on the clock.
  for (std::size_t wait = 2; wait <= 3; ++wait) {
    manualClock->waitForWaitsStarted(wait);
    manualClock->advance(timing.adapterLookupGap);
  }
  starting.join();
  EXPECT_TRUE(killSwitch.events().empty());
  EXPECT_EQ(lines("════").back(), "kill switch: no Zelmor adapter to allow; the block stays as it was");
}

TEST_F(ServerTest, CloseStopsTheTunnelAndReleasesTheFilters) {
  makeServer();
  bool woken = false;
  server->setWake([&] { woken = true; });
  server->setFirewall(true, std::nullopt);
  (void)server->start("xray", "", starter());
  // Closing stops the tunnel and calls the function given to setWake(), but unlike an app's stop
  // it writes no STOP line. The kill switch line names "service" as the reason.
  server->close();
  EXPECT_TRUE(server->closing());
  EXPECT_TRUE(woken);
  EXPECT_EQ(lastTunnel()->stops, 1);
  EXPECT_EQ(killSwitch.openSessions(), 0);
  EXPECT_EQ(lines("════").back(), "kill switch down (service)");
  for (const std::string& line : lines())
    EXPECT_EQ(line.rfind("════ STOP", 0), std::string::npos) << line;
}

TEST_F(ServerTest, ATunnelThatComesUpWhileTheServiceClosesIsTakenDownAgain) {
  makeServer();
  testing::Gate starting;
  std::thread start([&] {
    EXPECT_EQ(server
                  ->start("awg", "",
                          [&]() -> Result<std::shared_ptr<Tunnel>> {
                            starting.pass();
                            return starter()();
                          })
                  .dump(),
              R"({"error":"service is stopping"})");
  });
  // close() returns while the starter is still held, so it finds no tunnel to stop. start() has to
  // notice the closing once the starter returns and stop the new tunnel itself; otherwise the
  // adapter would stay behind.
  starting.waitArrived();
  server->close();
  starting.open();
  start.join();
  EXPECT_EQ(lastTunnel()->stops, 1);
  EXPECT_FALSE(adapterLUID(network).has_value());
}

// The 30 s run from the moment the last connection closes. Before the first connection, and while
// one is open, no time counts.
TEST_F(ServerTest, WatchdogReleasesTheFiltersOnlyAfterTheLastAppLeftForMoreThan30Seconds) {
  makeServer();
  server->setFirewall(true, std::nullopt);
  (void)server->start("awg", "", starter());
  (void)server->start("awg", "", failingStarter("gone"));  // no tunnel, filters up
  ticksFor(std::chrono::seconds(40));
  EXPECT_EQ(killSwitch.openSessions(), 1) << "no connection has ended yet";

  server->connectionOpened();
  ticksFor(std::chrono::seconds(40));
  EXPECT_EQ(killSwitch.openSessions(), 1) << "an app is connected";

  server->connectionClosed();
  ticksFor(std::chrono::seconds(30));  // exactly 30 s: not more
  EXPECT_EQ(killSwitch.openSessions(), 1);
  // Brings the time since the close to 32 s, the first period past 30.
  tick();
  EXPECT_EQ(killSwitch.openSessions(), 0);
  EXPECT_FALSE(killSwitchActive());
  EXPECT_EQ(lines("════").back(), "kill switch down (no tunnel and no app for 30 s)");
}

TEST_F(ServerTest, WatchdogWritesAnAliveLineAtOnceAndThenEveryMinute) {
  makeServer();
  (void)server->start("xray", "", starter([](TestTunnel& t) {
                        t.received = 5000;
                        t.sent = 300;
                      }));
  auto tunnel = lastTunnel();
  // The first line comes at 2 s. Nothing was reported before, so all 5000 bytes count as the
  // increase, 4.9 KB.
  tick();
  tunnel->received = 6024;
  tunnel->sent = 100;  // lower than before: its increase counts as 0
  // These 29 ticks end at 60 s, one period short of a minute after the first line; the next tick,
  // at 62 s, writes the second. Its increase is 6024 - 5000 = 1024 bytes, 1.0 KB.
  ticksFor(std::chrono::seconds(58));
  tick();
  Lines alive;
  for (const std::string& line : lines())
    if (line.rfind("alive:", 0) == 0) alive.push_back(line);
  EXPECT_EQ(alive, (Lines{"alive: in 4.9 KB (+4.9 KB) out 300 B (+300 B), test tunnel ok",
                          "alive: in 5.9 KB (+1.0 KB) out 100 B (+0 B), test tunnel ok"}));
}

TEST_F(ServerTest, WatchdogDropsADeadTunnelAndKeepsTheBlock) {
  makeServer();
  server->setFirewall(true, std::nullopt);
  (void)server->start("awg", "", starter());
  auto tunnel = lastTunnel();
  tunnel->isAlive = false;
  // Read before the tick, because the drop removes the adapter while the log line lists the
  // adapters as they were when the tunnel was found dead.
  const std::string adapters = zelmorAdapters(network);
  tick();
  EXPECT_EQ(tunnel->stops, 1);
  EXPECT_EQ(status(), R"({"blocking":true,"error":"dropped","state":"disconnected"})");
  const Lines log = lines();
  // Guards the unsigned subtractions below, which would wrap around on a shorter log.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "TUNNEL DIED: test tunnel ok; adapters named Zelmor: " + adapters);
  EXPECT_EQ(log[log.size() - 2], "════ STOP awg (dropped) after 2s, in 0 B / out 0 B, last: test tunnel ok");
  EXPECT_EQ(log.back(), "stopped in 0 ms");
}

TEST_F(ServerTest, WatchdogLogsAChangeOfTheInternetPath) {
  makeServer();
  // Taken before the interface and its default route appear. The watchdog has to notice the
  // difference by itself, with no tunnel running.
  const std::string before = pathKey(network);
  const Luid wifi = addInterface("Wi-Fi", "Simulated Wireless", kIfTypeWireless, kOperStatusUp, true,
                                 1'000'000'000, 1500, 5, {"192.168.2.20/24"});
  addRoute(wifi, "0.0.0.0/0", "192.168.2.1", 0);
  tick();
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines().back(), "NETWORK CHANGED: " + before + " -> " + pathKey(network));
}

TEST_F(ServerTest, StartsRunOneAtATime) {
  makeServer();
  Gate firstStarter;
  std::atomic<int> inStarter{0}, mostAtOnce{0};
  auto counted = [&](Gate* gate) {
    // `gate` is captured by value: it is a parameter of `counted`, and a reference to it would
    // dangle once `counted` has returned.
    return [&, gate]() -> Result<std::shared_ptr<Tunnel>> {
      const int now = ++inStarter;
      mostAtOnce = std::max(mostAtOnce.load(), now);
      if (gate) gate->pass();
      auto tunnel = starter()();
      --inStarter;
      return tunnel;
    };
  };
  std::thread first([&] { (void)server->start("xray", "first", counted(&firstStarter)); });
  firstStarter.waitArrived();
  std::thread second([&] { (void)server->start("xray", "second", counted(nullptr)); });
  // The second start must already be requested while the first is held. Otherwise the two could
  // run one after the other by chance, and a count of 1 would prove nothing.
  server->waitForStartsRequested(2);
  firstStarter.open();
  first.join();
  second.join();
  EXPECT_EQ(mostAtOnce, 1);
  std::lock_guard lock(tunnelsMutex);
  ASSERT_EQ(tunnels.size(), 2u);
  EXPECT_EQ(tunnels[0]->stops, 1);  // replaced by the second
  EXPECT_EQ(tunnels[1]->stops, 0);
  EXPECT_EQ(status(), R"({"since":1714557600000,"state":"connected"})");
}

TEST_F(ServerTest, WatchdogLeavesAReplacingStartAlone) {
  makeServer();
  Gate inspecting;
  (void)server->start("awg", "old", starter([&](TestTunnel& t) {
                        t.isAlive = false;
                        t.aliveGate = &inspecting;
                      }));
  auto dead = lastTunnel();
  manualClock->advance(Settings::timing().watchTick);
  inspecting.waitArrived();  // the watchdog holds the old tunnel and asks whether it lives
  // This start completes while the watchdog is still inside the old tunnel's alive(), so the
  // server must not hold a lock that start() needs across that call. Afterwards the watchdog
  // learns that the old tunnel is dead, but must neither stop it a second time nor touch the new
  // one.
  EXPECT_EQ(server->start("awg", "new", starter()).dump(), R"({"ok":true})");
  inspecting.open();
  server->waitForWatchTicks(1);
  EXPECT_EQ(dead->stops, 1);
  EXPECT_EQ(lastTunnel()->stops, 0);
  // The clock's first reading plus one period of 2000 ms, the time of the second start.
  EXPECT_EQ(status(), R"({"since":1714557602000,"state":"connected"})");
}

TEST_F(ServerTest, ADropThatEndsDuringAStartDoesNotStampIt) {
  makeServer();
  Gate stopping;
  (void)server->start("awg", "old", [&]() -> Result<std::shared_ptr<Tunnel>> {
    // Made by hand instead of through starter(), so it is not in `tunnels` and lastTunnel() below
    // returns the new tunnel.
    auto tunnel = std::make_shared<TestTunnel>(nullptr);
    tunnel->isAlive = false;
    tunnel->stopGate = &stopping;
    return std::shared_ptr<Tunnel>(tunnel);
  });
  manualClock->advance(Settings::timing().watchTick);
  stopping.waitArrived();  // the watchdog is stopping the dead tunnel
  // The new start finishes before the drop does. The late end of the drop must not overwrite the
  // connected state with its "dropped" error.
  EXPECT_EQ(server->start("awg", "new", starter()).dump(), R"({"ok":true})");
  stopping.open();
  server->waitForWatchTicks(1);
  EXPECT_EQ(status(), R"({"since":1714557602000,"state":"connected"})");
  EXPECT_EQ(lastTunnel()->stops, 0);
}

TEST_F(ServerTest, AStopDuringAStartEndsInTheStartsTunnel) {
  makeServer();
  Gate starting;
  std::thread start([&] {
    (void)server->start("xray", "", [&]() -> Result<std::shared_ptr<Tunnel>> {
      starting.pass();
      return starter()();
    });
  });
  starting.waitArrived();
  // stop() neither waits for the running start nor cancels it: the status is disconnected at once,
  // and the starter's tunnel still becomes the current one when it arrives.
  server->stop("app");
  EXPECT_EQ(status(), R"({"state":"disconnected"})");
  starting.open();
  start.join();
  EXPECT_EQ(status(), R"({"since":1714557600000,"state":"connected"})");
}

}  // namespace
}  // namespace brenvik

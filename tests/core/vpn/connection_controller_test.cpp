// Connection runs on virtual time: the controller, the real pipe client and a fake tunnel
// service scripted per start, with the network check's traffic through the fake's tunnel.
#include "core/vpn/connection_controller.h"

#include "tests/l10n/qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/servers/regional_access.h"
#include "core/vpn/max_security.h"
#include "core/vpn/protocol_settings.h"
#include "tests/core/vpn/connection_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using zelmor::ConnectFailure;
using zelmor::ConnectionController;
using zelmor::ConnectPrompt;
using zelmor::DesktopSettings;
using zelmor::InternetState;
using zelmor::MaxSecurity;
using zelmor::ProtectionStats;
using zelmor::ProtocolSettings;
using zelmor::Server;
using zelmor::ServerCatalog;
using zelmor::ServerPtr;
using zelmor::Transport;
using zelmor::TunnelServiceClient;
using zelmor::TunnelState;
using zelmor::XrayConfig;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::TaskProbe;

using Json = nlohmann::ordered_json;
using Start = zelmor::testing::FakeTunnelService::Start;

// The opening log line of a run in the fixture's default state: nothing picked or suggested,
// tunnel down, list fetched at the same virtual instant. A test that moves the clock, connects
// first or turns on double hop gets a different line and can't compare with this one.
const QString runLine = QStringLiteral(
    "▶ RUN source=button mode=auto double=false pick=- suggested=- region=DE restricted=false "
    "tunnel=disconnected list_age=0s");

// Gives the shared fixture this suite's name and serves as the base of the two parameterized
// suites below, so their cases run in the same setup.
class ConnectionControllerTest : public zelmor::testing::ConnectionFixture {};

// The reference case for a clean success. It checks the same run in the log, the service calls,
// the controller's state, the session statistics and the tracked events, so a change in one of
// them alone shows up here.
TEST_F(ConnectionControllerTest, TheFirstTransportWorksAndTheSessionStartsAtTheServicesSince) {
  // Each element scripts one start, in the order the starts arrive. One element is enough here
  // because the first attempt succeeds.
  service({Start::ok()});
  // Read before the connect. The run takes 0 ms of virtual time, so the service's since must be
  // this same instant when the session start is compared with it below.
  const QDateTime connectedAt = _clock.now();
  connectToEnd();

  EXPECT_EQ(connectLines(),
            QStringList({
                runLine,
                QStringLiteral("server de-1 (Berlin): plan vless > hysteria2"),
                QStringLiteral("  attempt 1: vless to de-1 (de-1)"),
                QStringLiteral("    tunnel connected after 0 ms"),
                QStringLiteral("    traffic check 1: OK in 0 ms"),
                QStringLiteral("  attempt 1: OK in 0 ms"),
                QStringLiteral("■ RUN END CONNECTED in 0 ms, server=de-1 transport=vless entry=- attempts=1 "
                               "servers=1 second_pass=false failed attempts=0 last error=null"),
            }));
  EXPECT_EQ(tunnelLines(), QStringList({QStringLiteral("disconnected -> connected")}));
  // Compared whole, so a second start, a stop on the success path or a traffic read before the
  // start would fail the test.
  EXPECT_EQ(_service->calls(), (std::vector<std::string>{"version", "version", "start", "traffic"}));

  ConnectionController& run = controller();
  EXPECT_FALSE(run.busy());
  EXPECT_EQ(run.lastFailure(), std::nullopt);
  EXPECT_EQ(host(run.activeServer()), QStringLiteral("de-1"));
  EXPECT_EQ(run.activeTransport(), Transport::vless);
  EXPECT_EQ(run.activeEntry(), nullptr);
  EXPECT_EQ(run.status().state, TunnelState::connected);
  ASSERT_TRUE(ProtectionStats::started());
  // The session counts from the service's since and not from the end of the traffic check. Both
  // fall on the same instant here; they part when the check takes time.
  EXPECT_EQ(*ProtectionStats::started(), QDateTime::fromMSecsSinceEpoch(connectedAt.toMSecsSinceEpoch()));
  EXPECT_EQ(ProtocolSettings::lastWorking(), Transport::vless);

  // The order matters: the run is closed with its own event before the connection is announced.
  EXPECT_EQ(eventNames(),
            (std::vector<QString>{QStringLiteral("vpn_connect_tapped"), QStringLiteral("vpn_run_finished"),
                                  QStringLiteral("vpn_connected")}));
  // The server is empty because nothing was picked, even though the run then chooses Berlin. Json
  // is the ordered variant, whose objects compare as sequences, so these expectations also fix the
  // order of the properties.
  EXPECT_EQ(events(QStringLiteral("vpn_connect_tapped")).front(),
            (Json{{"server", ""}, {"source", "button"}}));
  // A clean run has neither a problem nor an error property: the keys are absent, not null.
  EXPECT_EQ(events(QStringLiteral("vpn_run_finished")).front(), (Json{{"outcome", "connected"},
                                                                      {"duration_ms", 0},
                                                                      {"attempts", 1},
                                                                      {"servers", 1},
                                                                      {"second_pass", false},
                                                                      {"source", "button"},
                                                                      {"list_age_s", 0}}));
  EXPECT_EQ(events(QStringLiteral("vpn_connected")).front(), (Json{{"server", "Berlin"},
                                                                   {"mode", "auto"},
                                                                   {"double_hop", false},
                                                                   {"transport", "vless"},
                                                                   {"russia", false},
                                                                   {"blocked_region", ""},
                                                                   {"source", "button"}}));
  // Only the presence of the host is checked in the engine configuration, so its layout can change
  // without touching this test.
  const json start = _service->startRequests().front();
  EXPECT_EQ(start["method"], "start");
  EXPECT_NE(start["config"].get<std::string>().find("de-1"), std::string::npos);

  // The session closes with the bytes that went through since it started.
  _service->count(1000, 500);
  TaskProbe<> off(run.disconnect(QStringLiteral("button")));
  // The wait covers the session as well as the task, so the statistics are read only once the
  // session is closed. The total is then both directions together: 1000 + 500 = 1500 bytes.
  ASSERT_TRUE(runUntil([&] { return off.done() && !ProtectionStats::started(); }));
  EXPECT_EQ(ProtectionStats::sessions(), 1);
  EXPECT_EQ(ProtectionStats::totalBytes(), 1500.0);
  EXPECT_EQ(events(QStringLiteral("vpn_disconnect_tapped")).front(),
            (Json{{"source", "button"}, {"while_connecting", false}}));
}

// A failed first attempt must leave its trace in the events and reports without turning the run
// into a failure. The fallback stays on the same server and takes the next transport of its plan.
TEST_F(ConnectionControllerTest, AStartErrorMovesOnToTheNextTransportAndTheSwitchIsTracked) {
  service({Start::error(), Start::ok()});
  connectToEnd();

  // Skips the run line at index 0 and takes the nine lines after it, up to the end of the run. The
  // reason in brackets is "start" because the start call itself failed.
  EXPECT_EQ(
      connectLines().mid(1, 9),
      QStringList({
          QStringLiteral("server de-1 (Berlin): plan vless > hysteria2"),
          QStringLiteral("  attempt 1: vless to de-1 (de-1)"),
          QStringLiteral("    tunnel disconnected (start) after 0 ms"),
          QStringLiteral("  attempt 1: FAILED dropped in 0 ms"),
          QStringLiteral("  attempt 2: hysteria2 to de-1 (de-1)"),
          QStringLiteral("    tunnel connected after 0 ms"),
          QStringLiteral("    traffic check 1: OK in 0 ms"),
          QStringLiteral("  attempt 2: OK in 0 ms"),
          QStringLiteral("■ RUN END CONNECTED in 0 ms, server=de-1 transport=hysteria2 entry=- attempts=2 "
                         "servers=1 second_pass=false failed attempts=1 last error=dropped"),
      }));
  // The service's own error text goes to its own log, while the attempt carries only the short
  // code "dropped".
  EXPECT_TRUE(serviceLines().contains(QStringLiteral("start failed: ") +
                                      QString::fromLatin1(zelmor::testing::FakeTunnelService::startFailure)));
  EXPECT_EQ(events(QStringLiteral("vpn_attempt_failed")),
            (std::vector<Json>{{{"server", "Berlin"}, {"transport", "vless"}, {"error", "dropped"}}}));
  // Sent once the fallback has connected, and it names the transport that won. Berlin is the
  // location of de-1, not its host name.
  EXPECT_EQ(events(QStringLiteral("protocol_auto_switched")),
            (std::vector<Json>{{{"to", "hysteria2"}, {"server", "Berlin"}}}));
  // The run connected, and its event still names the error on the way.
  const Json finished = events(QStringLiteral("vpn_run_finished")).front();
  EXPECT_EQ(finished["outcome"], "connected");
  EXPECT_EQ(finished["attempts"], 2);
  EXPECT_EQ(finished["error"], "dropped");
  // A problem belongs to a run that failed. A run that connected after a failed attempt has an
  // error but no problem.
  EXPECT_FALSE(finished.contains("problem"));
  EXPECT_EQ(ProtocolSettings::lastWorking(), Transport::hysteria2);

  // One report per attempt and one for the run, whose own error stays empty on success.
  const std::vector<Json> attempts = reports("attempt");
  // An assertion and not an expectation, because the lines below index both elements.
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0]["ok"], false);
  EXPECT_EQ(attempts[0]["error"], "dropped");
  EXPECT_EQ(attempts[0]["stage"], "connect");
  EXPECT_EQ(attempts[0]["transport"], "vless");
  EXPECT_EQ(attempts[1]["ok"], true);
  EXPECT_EQ(attempts[1]["attempt"], 2);
  EXPECT_EQ(attempts[1]["transport"], "hysteria2");
  const std::vector<Json> runs = reports("run");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["outcome"], "connected");
  EXPECT_FALSE(runs[0].contains("error"));
  EXPECT_EQ(runs[0]["attempts"], 2);
  // Two attempts on one server give a single entry: the list follows servers, not attempts.
  EXPECT_EQ(runs[0]["servers"], Json::array({"Berlin"}));
  // The shared id is what ties an attempt's report to the run it belongs to.
  EXPECT_EQ(runs[0]["run_id"], attempts[0]["run_id"]);
}

// What counts as a switch is leaving the first transport of the current plan, not differing from
// the transport that automatic mode would try first.
TEST_F(ConnectionControllerTest, ASuccessOnTheFirstTransportOfThePlanSendsNoSwitch) {
  ProtocolSettings::setMode(zelmor::ConnectionMode::stealth);
  service({Start::ok()});
  connectToEnd();
  EXPECT_TRUE(events(QStringLiteral("protocol_auto_switched")).empty());
  // The mode is set through a static, so it outlives this fixture object; it is put back for the
  // tests that follow in the same process.
  ProtocolSettings::setMode(zelmor::ConnectionMode::automatic);
}

// Start outcomes that end the first attempt without a tunnel, each followed by a working one.
struct FailedStartCase {
  // Becomes the last part of the generated test name, so it must be unique in the list and hold
  // only letters, digits and underscores.
  const char* name;
  Start first;
  QStringList lines;  // from "tunnel ..." of attempt 1 to its result
  // The code expected in the attempt's tracked event; it must agree with the one in the last of
  // the lines above.
  const char* error;
};

class FailedStartTest : public ConnectionControllerTest,
                        public ::testing::WithParamInterface<FailedStartCase> {};

// However the first start fails, the run must go on to the second transport, and nothing of the
// first failure may remain in lastFailure.
TEST_P(FailedStartTest, TheAttemptFailsWithItsCodeAndTheNextTransportConnects) {
  service({GetParam().first, Start::ok()});
  connectToEnd();
  const QStringList lines = connectLines();
  // The lines between the two attempt headers are cut out by position. With attempt 1 at index 2
  // and attempt 2 at index 5, mid(3, 2) gives the two lines between, so an extra or missing line
  // fails the case.
  const qsizetype first = lines.indexOf(QStringLiteral("  attempt 1: vless to de-1 (de-1)"));
  const qsizetype second = lines.indexOf(QStringLiteral("  attempt 2: hysteria2 to de-1 (de-1)"));
  // indexOf gives -1 for a header that is absent, and the slice would then start at the wrong
  // place; both positions are therefore asserted first.
  ASSERT_GE(first, 0);
  ASSERT_GT(second, first);
  EXPECT_EQ(lines.mid(first + 1, second - first - 1), GetParam().lines);
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("■ RUN END CONNECTED")));
  EXPECT_EQ(events(QStringLiteral("vpn_attempt_failed")).front()["error"], GetParam().error);
  EXPECT_EQ(controller().lastFailure(), std::nullopt);
}

// The tunnel line times only the status wait, the attempt line everything since the start was
// sent: for NeverAnswered 15000 against 45000 + 15000 = 60000 ms. NoTraffic adds up to 12000 +
// 1500 + 12000 = 25500 ms. DroppedBeforeTheCheck has the same code as a failed start, but its
// bracketed reason is "dropped", since the start itself was accepted.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedStartTest,
    ::testing::Values(FailedStartCase{"StaysConnecting",
                                      Start::staysConnecting(),
                                      {QStringLiteral("    tunnel disconnected (timeout) after 15000 ms"),
                                       QStringLiteral("  attempt 1: FAILED timeout in 15000 ms")},
                                      "timeout"},
                      // The start's own 45 s, then the status wait of 15 s.
                      FailedStartCase{"NeverAnswered",
                                      Start::neverAnswered(),
                                      {QStringLiteral("    tunnel disconnected (timeout) after 15000 ms"),
                                       QStringLiteral("  attempt 1: FAILED timeout in 60000 ms")},
                                      "timeout"},
                      // Two checks of two downloads, each silent for 6 s, and 1.5 s between the checks.
                      FailedStartCase{
                          "NoTraffic",
                          Start::silent(),
                          {QStringLiteral("    tunnel connected after 0 ms"),
                           QStringLiteral("    traffic check 1: NOTHING CAME THROUGH in 12000 ms"),
                           QStringLiteral("    traffic check 2: NOTHING CAME THROUGH in 12000 ms"),
                           QStringLiteral("  attempt 1: FAILED no_traffic in 25500 ms")},
                          "no_traffic"},
                      FailedStartCase{"DroppedBeforeTheCheck",
                                      Start::dropsLater(0ms),
                                      {QStringLiteral("    tunnel disconnected (dropped) after 0 ms"),
                                       QStringLiteral("  attempt 1: FAILED dropped in 0 ms")},
                                      "dropped"}),
    [](const ::testing::TestParamInfo<FailedStartCase>& info) { return std::string(info.param.name); });

// A silent first check must not condemn the tunnel: the second one runs on the same tunnel,
// without a new start.
TEST_F(ConnectionControllerTest, TrafficThatComesOnlyAtTheSecondCheckConnects) {
  // Check 1 takes 12 s of silence; traffic flows from 13 s, before check 2 at 13.5 s.
  service({Start::slowToCarry(13s)});
  connectToEnd();
  // Starts after the run line, the plan and the attempt header. The attempt's time is 12000 + 1500
  // + 0 = 13500 ms, so the failed check and the pause count towards a successful attempt.
  EXPECT_EQ(
      connectLines().mid(3, 5),
      QStringList({
          QStringLiteral("    tunnel connected after 0 ms"),
          QStringLiteral("    traffic check 1: NOTHING CAME THROUGH in 12000 ms"),
          QStringLiteral("    traffic check 2: OK in 0 ms"),
          QStringLiteral("  attempt 1: OK in 13500 ms"),
          QStringLiteral("■ RUN END CONNECTED in 13500 ms, server=de-1 transport=vless entry=- attempts=1 "
                         "servers=1 second_pass=false failed attempts=0 last error=null"),
      }));
}

TEST_F(ConnectionControllerTest, EveryTransportWithoutTrafficEndsUnreachableAfterTheDeadTunnelIsStopped) {
  service({Start::silent(), Start::silent()});
  connectToEnd();
  // Two silent attempts of 25500 ms each make 51000 ms. Stopping the tunnel and looking at the
  // machine's own connection add nothing in virtual time.
  EXPECT_TRUE(connectLines().last().startsWith(QStringLiteral("■ RUN END unreachable in 51000 ms")));
  // The silent tunnel went before the check of the machine's own connection, which found it online.
  EXPECT_EQ(_network.captiveRequests(), std::vector<QString>{QStringLiteral("captive via outside")});
  const std::vector<std::string> calls = _service->calls();
  // One stop for two starts: the first silent tunnel gets no stop of its own before the second
  // start, and only the last one is taken down at the end of the run.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop"), 1);
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  // Problem is the verdict on the whole run, error the code of its last failed attempt. Here both
  // attempts ended in no_traffic, and the online check turned the run into unreachable.
  EXPECT_EQ(events(QStringLiteral("vpn_connect_failed")).front(), (Json{{"server", "Berlin"},
                                                                        {"problem", "unreachable"},
                                                                        {"error", "no_traffic"},
                                                                        {"attempts", 2},
                                                                        {"source", "button"}}));
  const Json finished = events(QStringLiteral("vpn_run_finished")).front();
  EXPECT_EQ(finished["outcome"], "failed");
  EXPECT_EQ(finished["problem"], "unreachable");
  EXPECT_EQ(finished["error"], "no_traffic");
}

// One case of what the machine's own connection looks like after a failed run.
struct OfflineCase {
  const char* name;
  // Must not be empty, because the test takes front() and back(). With one element these are the
  // same, so the state stays as it is for both looks.
  std::vector<InternetState> outside;  // the first and the second look
  ConnectFailure result;
  // How many looks are made. A first answer other than offline ends the looking, so only a case
  // that begins offline expects 2.
  std::size_t checks;
};

class OfflineTest : public ConnectionControllerTest, public ::testing::WithParamInterface<OfflineCase> {};

// One offline answer is not enough to blame the machine's connection; a second look has to confirm
// it.
TEST_P(OfflineTest, AFailedRunIsOfflineOnlyWhenTheMachineIsOfflineTwice) {
  service({Start::error(), Start::error()});
  _network.outside(GetParam().outside.front());
  TaskProbe<> run(controller().connect());
  // The second look comes 1.5 s after the first.
  ASSERT_TRUE(runUntil([&] { return !_network.captiveRequests().empty(); }));
  _network.outside(GetParam().outside.back());
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  EXPECT_EQ(controller().lastFailure(), GetParam().result);
  EXPECT_EQ(_network.captiveRequests().size(), GetParam().checks);
}

// A captive portal counts as being connected: it gives unreachable whether it is seen at the first
// look or at the second.
INSTANTIATE_TEST_SUITE_P(
    Looks, OfflineTest,
    ::testing::Values(OfflineCase{"OnlineAtOnce", {InternetState::online}, ConnectFailure::unreachable, 1},
                      OfflineCase{"OfflineTwice", {InternetState::offline}, ConnectFailure::offline, 2},
                      OfflineCase{"OfflineThenCaptive",
                                  {InternetState::offline, InternetState::captive},
                                  ConnectFailure::unreachable,
                                  2},
                      OfflineCase{"CaptiveAtOnce", {InternetState::captive}, ConnectFailure::unreachable, 1}),
    [](const ::testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

// The same scripted error gives two codes, because an attempt is judged by the status it sees
// change. The first failure moves the status, so it is dropped at once; the second has to run out
// its 15 s.
TEST_F(ConnectionControllerTest, TwoStartsThatBothFailGiveDroppedThenTimeout) {
  service({Start::error(), Start::error()});
  connectToEnd();
  const QStringList lines = connectLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 1: FAILED dropped in 0 ms")));
  // The second failure leaves the service's status as it was: nothing to see but the wait.
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 2: FAILED timeout in 15000 ms")));
}

TEST_F(ConnectionControllerTest, WithTheKillSwitchBlockingARunNeverEndsOffline) {
  DesktopSettings::setKillSwitch(true);
  service({Start::silent(), Start::error()});
  // An offline machine would normally end a failed run as offline, as in the OfflineTwice case.
  // The unreachable below therefore shows that the blocking decides, not the state of the network.
  _network.outside(InternetState::offline);
  connectToEnd();
  EXPECT_TRUE(_service->blocking());
  EXPECT_TRUE(controller().status().blocking);
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  // The filters would have eaten the check: it was not made.
  EXPECT_TRUE(_network.captiveRequests().empty());
}

TEST_F(ConnectionControllerTest, AKillSwitchThatIsNotInForceIsLoggedAndKeptUntilTheNextRun) {
  DesktopSettings::setKillSwitch(true);
  // The service's text goes into a log made of lines, so each line break character becomes one
  // space: "\r\n" turns into two spaces, and the rest cannot pass for a line of its own.
  service({Start::withKillSwitchError("no Zelmor adapter\r\n[connect] forged line"), Start::ok()});
  connectToEnd();
  const QString expected = QStringLiteral("no Zelmor adapter  [connect] forged line");
  EXPECT_TRUE(connectLines().contains(QStringLiteral("kill switch not in force: ") + expected));
  // The controller keeps the same flattened text that was logged, not the raw one.
  EXPECT_EQ(controller().killSwitchError(), expected);
  EXPECT_TRUE(connectLines().last().startsWith(QStringLiteral("■ RUN END CONNECTED")));
  // The missing kill switch is kept apart from the run's result: the run is connected and has no
  // failure.
  EXPECT_EQ(controller().lastFailure(), std::nullopt);

  advance(1s);
  TaskProbe<> again(controller().protocolsChanged());
  ASSERT_TRUE(runUntil([&] { return again.done(); }));
  // The second start reports no kill switch error, so the text of the earlier run must be gone and
  // not linger beside a newer connection.
  EXPECT_EQ(controller().killSwitchError(), std::nullopt);
}

// No service is set up in this test, so nothing answers on the pipe. The run still opens and
// closes in the log, with no server chosen and no attempt counted.
TEST_F(ConnectionControllerTest, WithoutTheServiceTheRunIsPermissionDenied) {
  connectToEnd();
  EXPECT_EQ(
      connectLines(),
      QStringList({
          runLine,
          QStringLiteral("VPN not available (no permission / the service is not answering)"),
          QStringLiteral("■ RUN END permissionDenied in 0 ms, server=- transport=null entry=- attempts=0 "
                         "servers=0 second_pass=false failed attempts=0 last error=null"),
      }));
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::permissionDenied);
  // The same outcome has two spellings: permission_denied as the outcome of the run,
  // permissionDenied as the problem in the failure event.
  EXPECT_EQ(events(QStringLiteral("vpn_run_finished")).front()["outcome"], "permission_denied");
  EXPECT_EQ(events(QStringLiteral("vpn_connect_failed")).front()["problem"], "permissionDenied");
}

TEST_F(ConnectionControllerTest, APermissionAnswerOfFalseStopsTheConnectBeforeARun) {
  std::vector<ConnectPrompt> asked;
  // The hook stands in for the question put to the user. It notes which prompt was asked and
  // answers no.
  controller().setPromptHook([&asked](ConnectPrompt prompt) -> QCoro::Task<std::optional<bool>> {
    asked.push_back(prompt);
    co_return false;
  });
  connectToEnd();
  EXPECT_EQ(asked, std::vector<ConnectPrompt>{ConnectPrompt::permission});
  EXPECT_TRUE(connectLines().isEmpty());
  // The tap is tracked before the question, so it remains when the answer is no. There is no
  // finished event because no run was opened, unlike the case above without a hook.
  EXPECT_EQ(eventNames(), std::vector<QString>{QStringLiteral("vpn_connect_tapped")});
  EXPECT_FALSE(controller().busy());
}

TEST_F(ConnectionControllerTest, AConnectWhileBusyChangesNothing) {
  // A start that stays connecting keeps the first run busy for 15 s of virtual time, which leaves
  // room for a second connect in the middle of it.
  service({Start::staysConnecting(), Start::ok()});
  TaskProbe<> first(controller().connect(nullptr, QStringLiteral("hotkey")));
  ASSERT_TRUE(runUntil([&] { return _service->startRequests().size() == 1; }));
  const QStringList linesBefore = connectLines();
  const std::size_t eventsBefore = eventNames().size();
  TaskProbe<> second(controller().connect(nullptr, QStringLiteral("tray")));
  settle();
  // The second call returns at once and does not wait for the run in progress.
  EXPECT_TRUE(second.done());
  EXPECT_EQ(connectLines(), linesBefore);
  EXPECT_EQ(eventNames().size(), eventsBefore);
  // The source belongs to the run in progress; had the ignored call overwritten it, the later
  // events of that run would name the tray.
  EXPECT_EQ(controller().runSource(), QStringLiteral("hotkey"));
  // The first run is brought to its end, on the second scripted start, while its probe and the
  // objects it uses still exist.
  ASSERT_TRUE(runUntil([&] { return first.done(); }));
}

TEST_F(ConnectionControllerTest, AReconnectAsksNothingAndTracksNoTap) {
  service({Start::ok(), Start::ok()});
  connectToEnd();
  const std::size_t taps = events(QStringLiteral("vpn_connect_tapped")).size();
  bool asked = false;
  // Set only after the first connect, so a call can come from nothing but the reconnect. An answer
  // of false would also stop that connect if it were asked.
  controller().setPromptHook([&asked](ConnectPrompt) -> QCoro::Task<std::optional<bool>> {
    asked = true;
    co_return false;
  });
  advance(1s);
  TaskProbe<> again(controller().protocolsChanged());
  ASSERT_TRUE(runUntil([&] { return again.done(); }));
  EXPECT_FALSE(asked);
  EXPECT_EQ(events(QStringLiteral("vpn_connect_tapped")).size(), taps);
  EXPECT_EQ(_service->startRequests().size(), 2u);
  // The reconnect keeps the source of the first run and finds the tunnel still up, since nothing
  // disconnects beforehand. The list age is the one second advanced above.
  EXPECT_TRUE(connectLines().contains(QStringLiteral(
      "▶ RUN source=button mode=auto double=false pick=- suggested=- region=DE restricted=false "
      "tunnel=connected list_age=1s")));
}

// Without a tunnel there is nothing to rebuild: listeners hear of the change once, and no run is
// opened.
TEST_F(ConnectionControllerTest, ProtocolsChangedWhileDisconnectedOnlyNotifies) {
  service();
  int changes = 0;
  QObject::connect(&controller(), &ConnectionController::changed, [&changes] { ++changes; });
  TaskProbe<> changed(controller().protocolsChanged());
  ASSERT_TRUE(runUntil([&] { return changed.done(); }));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(connectLines().isEmpty());
}

TEST_F(ConnectionControllerTest, ADisconnectDuringAnAttemptCancelsTheRunAndReportsItOnce) {
  service({Start::staysConnecting()});
  TaskProbe<> run(controller().connect());
  // Waits until the start has reached the service, so the disconnect falls inside an attempt and
  // not in the preparation before it.
  ASSERT_TRUE(runUntil([&] { return _service->startRequests().size() == 1; }));
  TaskProbe<> off(controller().disconnect(QStringLiteral("tray")));
  ASSERT_TRUE(runUntil([&] { return run.done() && off.done(); }));
  const QStringList lines = connectLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("disconnect (tray) while connecting")));
  // The attempt is closed in the log as dropped and marked as cancelled; the mark is what sets it
  // apart from a real failure, which would also be tracked.
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 1: FAILED dropped in 0 ms (cancelled)")));
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("■ RUN END CANCELLED in 0 ms")));
  // Cancelling is the user's own choice, so it leaves no failure behind to show.
  EXPECT_EQ(controller().lastFailure(), std::nullopt);
  EXPECT_FALSE(controller().busy());
  const std::vector<Json> finished = events(QStringLiteral("vpn_run_finished"));
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished.front()["outcome"], "cancelled");
  EXPECT_TRUE(events(QStringLiteral("vpn_connect_failed")).empty());
  EXPECT_TRUE(events(QStringLiteral("vpn_attempt_failed")).empty());
  EXPECT_EQ(events(QStringLiteral("vpn_disconnect_tapped")).front(),
            (Json{{"source", "tray"}, {"while_connecting", true}}));
  // The cancelled attempt is not reported; the run is, once, as cancelled.
  EXPECT_TRUE(reports("attempt").empty());
  ASSERT_EQ(reports("run").size(), 1u);
  EXPECT_EQ(reports("run").front()["outcome"], "cancelled");
}

TEST_F(ConnectionControllerTest, ADisconnectThenAConnectAtOnceLeaveTheNewRunItsOwn) {
  // The first start goes to the run that is cancelled, the other two to the new run: its vless
  // attempt times out and its hysteria2 attempt connects.
  service({Start::staysConnecting(), Start::staysConnecting(), Start::ok()});
  TaskProbe<> first(controller().connect(nullptr, QStringLiteral("hotkey")));
  ASSERT_TRUE(runUntil([&] { return _service->startRequests().size() == 1; }));
  TaskProbe<> off(controller().disconnect(QStringLiteral("button")));
  // Called with no virtual time after the disconnect, so the old run is still winding down when
  // the new one begins.
  TaskProbe<> second(controller().connect(nullptr, QStringLiteral("tray")));
  // The cancelled run ends while the new one waits for its own start.
  ASSERT_TRUE(runUntil([&] { return first.done() && _service->startRequests().size() == 2; }));
  // The late end of the old run must not clear what the new one has set: it stays busy, with its
  // own source and its own first transport.
  EXPECT_TRUE(controller().busy());
  EXPECT_EQ(controller().runSource(), QStringLiteral("tray"));
  EXPECT_EQ(controller().activeTransport(), Transport::vless);
  EXPECT_EQ(connectLines().filter(QStringLiteral("■ RUN END CANCELLED")).size(), 1);

  ASSERT_TRUE(runUntil([&] { return second.done(); }));
  EXPECT_TRUE(connectLines().last().startsWith(QStringLiteral("■ RUN END CONNECTED")));
  EXPECT_EQ(controller().activeTransport(), Transport::hysteria2);
  std::vector<Json::value_type> outcomes;
  for (const Json& finished : events(QStringLiteral("vpn_run_finished")))
    outcomes.push_back(finished["outcome"]);
  // One finished event per run, the cancelled one first. A run ended twice, or one that took over
  // the other's end, would change this list.
  EXPECT_EQ(outcomes, (std::vector<Json::value_type>{"cancelled", "connected"}));
  // The new run's first attempt waited its own 15 s, unmoved by the old run's stop.
  EXPECT_TRUE(connectLines().contains(QStringLiteral("  attempt 1: FAILED timeout in 15000 ms")));
}

// A status read before the new start can arrive while that start is still waiting. It describes
// the old tunnel, so the new attempt must not take it for its own result.
TEST_F(ConnectionControllerTest, AStaleDroppedStatusPolledBeforeAStartIsNotItsOutcome) {
  service({Start::ok(), Start::ok()});
  connectToEnd();
  // Past the configuration's age, so the next run's freshening takes its second.
  advance(301s);
  // The one second delay stretches the freshening, so that a status poll goes out between the
  // beginning of the run and its start.
  _http->script(firstBase + QStringLiteral("/app"), {FakeHttpClient::answer(200, remoteText(), 1s)});
  _service->gateStatus();
  TaskProbe<> again(controller().protocolsChanged());
  // The first second goes to the freshening, the other to the start waiting behind the held poll.
  // That gives the attempt its 1000 ms and the run its 2000 ms in the log below.
  advance(2s);
  // A poll that went out during the freshening is held; the new start is queued behind it.
  ASSERT_TRUE(_service->statusGated());
  // Still only the start of the first connect: the new one has not reached the service yet.
  EXPECT_EQ(_service->startRequests().size(), 1u);
  // That poll then reads the old tunnel's death.
  _service->dropTunnel();
  // Has to come after the drop, so that the held poll reads the dead tunnel and delivers exactly
  // the stale status this test needs.
  _service->releaseStatus();
  ASSERT_TRUE(runUntil([&] { return again.done(); }));
  EXPECT_TRUE(tunnelLines().contains(QStringLiteral("connected -> disconnected (dropped)")));
  EXPECT_EQ(_service->startRequests().size(), 2u);
  const QStringList lines = connectLines();
  // The drop is logged as a change of the tunnel, yet no attempt is blamed for it.
  EXPECT_EQ(lines.filter(QStringLiteral("FAILED")), QStringList());
  // The start waited behind the held poll from the end of the freshening.
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 1: OK in 1000 ms")));
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("■ RUN END CONNECTED in 2000 ms")));
}

TEST_F(ConnectionControllerTest, AThrowingRoutingHookFailsTheRunUnreachableWithOneEnd) {
  // Throws while the configuration is being built, which is after the attempt was opened and
  // before anything was sent to the service.
  XrayConfig::routingHook = []() -> zelmor::XrayRouting { throw std::runtime_error("routing input broke"); };
  service();
  connectToEnd();
  const QStringList lines = connectLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("run failed: routing input broke")));
  // The filter proves that the exception path ends the run just once. The attempt is counted but
  // not listed as failed, hence attempts=1 beside failed attempts=0 and no last error.
  EXPECT_EQ(lines.filter(QStringLiteral("■ RUN END")),
            QStringList({QStringLiteral(
                "■ RUN END unreachable in 0 ms, server=de-1 transport=vless entry=- "
                "attempts=1 servers=1 second_pass=false failed attempts=0 last error=null")}));
  // The busy flag must be cleared on the exception path too, or every later connect would be
  // ignored.
  EXPECT_FALSE(controller().busy());
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  EXPECT_EQ(events(QStringLiteral("vpn_run_finished")).size(), 1u);
  EXPECT_EQ(reports("run").size(), 1u);
  EXPECT_TRUE(_service->startRequests().empty());
}

TEST_F(ConnectionControllerTest, AnUnreadableServerListInTheRunIsAListThatCouldNotBeFetched) {
  list({});
  // The request succeeds, but the bytes inside the string are not valid UTF-8, so the failure
  // comes from reading the body. It must end as a missing list and not as the general run failure
  // of the test above.
  _http->script(firstBase + QStringLiteral("/config"),
                {FakeHttpClient::answer(200, QByteArray("[\"\xff\xfe\"]"))});
  service();
  connectToEnd();
  EXPECT_EQ(connectLines().mid(1),
            QStringList({
                QStringLiteral("no server list yet: fetching it"),
                QStringLiteral("server list unavailable"),
                QStringLiteral("■ RUN END noServers in 0 ms, server=- transport=null entry=- attempts=0 "
                               "servers=0 second_pass=false failed attempts=0 last error=null"),
            }));
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::noServers);
}

// With no list and no connection, the machine's state goes first: the result is offline, where an
// online machine would give noServers.
TEST_F(ConnectionControllerTest, AnEmptyListThatCannotBeFetchedOfflineIsOffline) {
  list({});
  service();
  _network.outside(InternetState::offline);
  connectToEnd();
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::offline);
}

TEST_F(ConnectionControllerTest, MaximumSecurityConnectsToTheHiddenServerOverVlessOnly) {
  // The hidden server also offers hysteria2, so the single vless attempt below comes from the mode
  // and not from a lack of choice.
  Json hidden = server("ms-1", "Zurich", {"vless", "hysteria2"}, "CH");
  hidden["hidden"] = true;
  list({server("de-1", "Berlin", {"vless", "hysteria2"}), hidden});
  MaxSecurity::setOn(true);
  service({Start::ok()});
  connectToEnd();
  // There is no plan line here: this path names the hidden server directly and makes its one
  // attempt.
  EXPECT_EQ(connectLines().mid(1),
            QStringList({
                QStringLiteral("Maximum Security: hidden server ms-1 over VLESS only"),
                QStringLiteral("  attempt 1: vless to ms-1 (ms-1)"),
                QStringLiteral("    tunnel connected after 0 ms"),
                QStringLiteral("    traffic check 1: OK in 0 ms"),
                QStringLiteral("  attempt 1: OK in 0 ms"),
                QStringLiteral("■ RUN END CONNECTED in 0 ms, server=ms-1 transport=vless entry=- attempts=1 "
                               "servers=1 second_pass=false failed attempts=0 last error=null"),
            }));
  // Nothing is recorded on this path.
  EXPECT_EQ(ProtocolSettings::lastWorking(), std::nullopt);
  EXPECT_EQ(ServerCatalog::lastWorkingHost(), std::nullopt);
}

TEST_F(ConnectionControllerTest, MaximumSecurityWithoutTrafficEndsUnreachable) {
  Json hidden = server("ms-1", "Zurich", {"vless"}, "CH");
  hidden["hidden"] = true;
  list({server("de-1", "Berlin", {"vless", "hysteria2"}), hidden});
  MaxSecurity::setOn(true);
  service({Start::silent()});
  connectToEnd();
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  // One start only: the run falls back neither to Berlin nor to another transport, because leaving
  // the hidden server would break what the mode promises.
  EXPECT_EQ(_service->startRequests().size(), 1u);
}

// A hidden server that is picked without the mode is refused outright. The run ends without a
// server and does not quietly take the default one.
TEST_F(ConnectionControllerTest, AHiddenPickWhileMaximumSecurityIsOffResolvesToNothing) {
  Json hidden = server("ms-1", "Zurich", {"vless"}, "CH");
  hidden["hidden"] = true;
  service();
  connectToEnd(Server::fromJson(hidden));
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::noServers);
  EXPECT_TRUE(_service->startRequests().empty());
}

TEST_F(ConnectionControllerTest, APickThatIsGoneResolvesToItsLocationAndUpdatesTheSelection) {
  list({server("de-2", "Berlin", {"vless", "hysteria2"}), server("nl-1", "Amsterdam", {"vless"})});
  service({Start::ok()});
  // Built on its own and absent from the list above; only its location still matches one of the
  // listed servers.
  const ServerPtr gone = Server::fromJson(server("de-1", "Berlin", {"vless"}));
  controller().select(gone);
  connectToEnd();
  EXPECT_TRUE(connectLines().contains(QStringLiteral("pick de-1 (Berlin) resolved to de-2 (Berlin)")));
  // The selection moves along with the connection, so the next connect does not start again from a
  // server that no longer exists.
  EXPECT_EQ(host(controller().selected()), QStringLiteral("de-2"));
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("de-2"));
  // The tap names the location of the selected server, where a connect without a selection sends
  // an empty string.
  EXPECT_EQ(events(QStringLiteral("vpn_connect_tapped")).front()["server"], "Berlin");
}

TEST_F(ConnectionControllerTest, DoubleHopRunsTheEntrysPlanWithAVlessExit) {
  ProtocolSettings::setDoubleHop(true);
  // The exit has two transports and the entry only hysteria2. The plan of a double hop run follows
  // the entry, so vless is not tried on the first leg although the exit offers it.
  list({server("de-1", "Berlin", {"vless", "hysteria2"}), server("nl-1", "Amsterdam", {"hysteria2"})});
  service({Start::ok()});
  connectToEnd(byHost(QStringLiteral("de-1")));
  const QStringList lines = connectLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("server de-1 (Berlin) via entry nl-1: plan hysteria2")));
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 1: hysteria2 to de-1 (de-1) via nl-1 (nl-1)")));
  EXPECT_EQ(host(controller().activeEntry()), QStringLiteral("nl-1"));
  // Both hosts must be in the one configuration, since a single start sets up the whole chain.
  const std::string config = _service->startRequests().front()["config"].get<std::string>();
  EXPECT_NE(config.find("nl-1"), std::string::npos);
  EXPECT_NE(config.find("de-1"), std::string::npos);
  EXPECT_EQ(events(QStringLiteral("vpn_connected")).front()["double_hop"], true);
  ProtocolSettings::setDoubleHop(false);
}

TEST_F(ConnectionControllerTest, DoubleHopWithoutAnEntryRunsSingleHop) {
  ProtocolSettings::setDoubleHop(true);
  // The only other server shares its location with the exit and is not taken as an entry, so the
  // run goes straight to de-1 with that server's own plan.
  list({server("de-1", "Berlin", {"vless", "hysteria2"}), server("de-2", "Berlin", {"vless"})});
  service({Start::ok()});
  connectToEnd(byHost(QStringLiteral("de-1")));
  const QStringList lines = connectLines();
  // The run line shows the setting, the connected event what really happened: double=true in the
  // one and double_hop false in the other.
  EXPECT_TRUE(lines.first().contains(QStringLiteral("double=true")));
  EXPECT_TRUE(lines.contains(QStringLiteral("server de-1 (Berlin): plan vless > hysteria2")));
  EXPECT_EQ(controller().activeEntry(), nullptr);
  EXPECT_EQ(events(QStringLiteral("vpn_connected")).front()["double_hop"], false);
  ProtocolSettings::setDoubleHop(false);
}

TEST_F(ConnectionControllerTest, AnAmneziaWgConfigurationThatCannotBeBuiltSendsNoStart) {
  remote(Json::object(), true);
  _http->script(firstBase + QStringLiteral("/app"),
                {FakeHttpClient::answer(200, R"({"flags":{"awg":true}})")});
  // Keys whose preshared key is not 32 bytes: no engine configuration can carry them.
  zelmor::AwgIdentity::resetForTesting();
  // The private key has the full 32 bytes while four base64 characters carry only three, so the
  // preshared key alone makes the configuration impossible.
  _keyring->values[QStringLiteral("device.awg")] = QString::fromStdString(Json{
      {"privateKey", QByteArray(32, '\x11').toBase64().toStdString()},
      {"presharedKey", "AAAA"},
      {"address", "10.66.0.2/32"}}.dump());
  // Blocks until the identity is loaded; the run must find these keys in place when it builds its
  // configuration.
  QCoro::waitFor(zelmor::AwgIdentity::load());
  ProtocolSettings::setMode(zelmor::ConnectionMode::ghost);
  list({server("de-1", "Berlin", {"vless", "awg"})});
  service();
  connectToEnd();
  // A configuration that can't be built is an ordinary failed attempt with its own code, unlike
  // the throwing hook above, which breaks off the whole run.
  EXPECT_TRUE(connectLines().contains(QStringLiteral("  attempt 1: FAILED config.awg in 0 ms")));
  EXPECT_TRUE(_service->startRequests().empty());
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  ProtocolSettings::setMode(zelmor::ConnectionMode::automatic);
}

TEST_F(ConnectionControllerTest, AConnectedStatusDuringARunOpensNoSessionUntilTheRunEnds) {
  service({Start::slowToCarry(13s)});
  TaskProbe<> run(controller().connect());
  // Stops inside the run: the tunnel is up from 0 ms, but the second traffic check passes only at
  // 13.5 s.
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::connected; }));
  // A tunnel that has not yet carried traffic may still be given up, so the connected status alone
  // opens no session while a run is in progress.
  EXPECT_FALSE(ProtectionStats::started());
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  ASSERT_TRUE(ProtectionStats::started());
}

TEST_F(ConnectionControllerTest, AStatusWithANewSinceOnlyIsStoredAndNotifiedButNotLogged) {
  _service.emplace(_pipePath.toStdString());
  _network.route(&*_service);
  // Set before the controller is first used, so that it meets a tunnel it did not start itself.
  _service->preset("connected");
  controller();
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::connected; }));
  // The app found the service connected: a session opens from the stream.
  ASSERT_TRUE(runUntil([&] { return ProtectionStats::started().has_value(); }));
  const std::optional<QDateTime> firstSince = controller().status().since;
  int changes = 0;
  QObject::connect(&controller(), &ConnectionController::changed, [&changes] { ++changes; });
  // Moves the clock so that the second preset gets a different since; the wait of one poll
  // interval afterwards lets the client read it.
  advance(1s);
  _service->preset("connected");
  advance(TunnelServiceClient::pollInterval);
  EXPECT_NE(controller().status().since, firstSince);
  // One notification although the state is the same: a new since is a change for listeners, but
  // not a transition worth a line in the tunnel log.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(tunnelLines(), QStringList({QStringLiteral("disconnected -> connected")}));
}

TEST_F(ConnectionControllerTest, AFirstConnectSendsNoRunFinished) {
  service({Start::ok()});
  connectToEnd(nullptr, QStringLiteral("first_connect"));
  // The source first_connect holds back only this event; the connected event is sent as usual and
  // carries the source.
  EXPECT_TRUE(events(QStringLiteral("vpn_run_finished")).empty());
  EXPECT_EQ(events(QStringLiteral("vpn_connected")).front()["source"], "first_connect");
  // Its report is queued all the same.
  ASSERT_EQ(reports("run").size(), 1u);
  EXPECT_EQ(reports("run").front()["outcome"], "connected");
}

TEST_F(ConnectionControllerTest, RegionalChangesRefreshTheSuggestionUntilDispose) {
  service();
  int changes = 0;
  QObject::connect(&controller(), &ConnectionController::changed, [&changes] { ++changes; });
  // Nothing is suggested until a regional change comes in, so the value below can only come from
  // the raised event.
  EXPECT_EQ(controller().suggested(), nullptr);
  zelmor::RegionalAccess::changed().raise();
  settle();
  EXPECT_EQ(host(controller().suggested()), host(ServerCatalog::defaultServer()));
  EXPECT_EQ(changes, 1);

  controller().dispose();
  zelmor::RegionalAccess::changed().raise();
  // Together with the wait, this would turn the state to connected if polling were still going on.
  // After dispose neither the event nor the service may reach the controller.
  _service->preset("connected");
  advance(TunnelServiceClient::pollInterval);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(controller().status().state, TunnelState::disconnected);
}

TEST_F(ConnectionControllerTest, RunFinishedPropertiesCarryProblemAndErrorOnlyWhenGiven) {
  // Compared as text, so the order of the keys is fixed as well. Attempts (3) and servers (2) are
  // both plain numbers far apart in the argument list; different values catch a mix-up.
  EXPECT_EQ(ConnectionController::runFinishedProperties(3, 1234, QStringLiteral("timeout"), 61s,
                                                        QStringLiteral("failed"), ConnectFailure::offline,
                                                        true, 2, QStringLiteral("tray"))
                .dump(),
            R"({"outcome":"failed","duration_ms":1234,"attempts":3,"servers":2,"second_pass":true,)"
            R"("source":"tray","list_age_s":61,"problem":"offline","error":"timeout"})");
  // Missing values are treated in two ways: problem and error leave out their keys, while an
  // unknown list age is written as -1.
  EXPECT_EQ(ConnectionController::runFinishedProperties(1, 5, std::nullopt, std::nullopt,
                                                        QStringLiteral("connected"), std::nullopt, false, 1,
                                                        QStringLiteral("button"))
                .dump(),
            R"({"outcome":"connected","duration_ms":5,"attempts":1,"servers":1,"second_pass":false,)"
            R"("source":"button","list_age_s":-1})");
}

}  // namespace

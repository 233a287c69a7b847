/*
 * Tests the tunnel service client against a scripted server on a Unix socket in the test's own
 * folder. The fixture points ZELMOR_PIPE at that socket, and each test passes serve() a handler
 * that turns a request line into a reply. Calls are started as tasks and spun to their end, while
 * time moves only when a test advances the manual clock, so time-outs and polls happen at exact
 * moments. The checks then compare the requests the server saw, its count of connections, the
 * statuses emitted and the lines in the app log. The last test replaces the scripted server with a
 * forked process of another user.
 */
#include "core/desktop/tunnel_service_client.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/app_log.h"
#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using nlohmann::json;
using zelmor::AppLog;
using zelmor::DesktopSettings;
using zelmor::Preferences;
using zelmor::TunnelServiceClient;
using zelmor::TunnelState;
using zelmor::TunnelStatus;
using zelmor::testing::FakePipeServer;
using zelmor::testing::ManualClock;
using zelmor::testing::ScopedEnv;
using zelmor::testing::spinUntil;
using zelmor::testing::TaskProbe;
using namespace std::chrono_literals;

// The answer a service would give: the request's id and the given members.
std::string answerTo(const std::string& request, json members) {
  // Parsing without exceptions gives a discarded value for bad JSON; that is no object, so the
  // answer gets id 0. The members come out sorted by name, as json keeps its keys in order: an id
  // added to blocking and lan is written between them.
  const json parsed = json::parse(request, nullptr, false);
  members["id"] = parsed.is_object() ? parsed.value("id", 0) : 0;
  return members.dump();
}

// Gives an empty string for a line that is no JSON object or has no method, so handlers can
// compare the result directly.
std::string methodOf(const std::string& request) {
  const json parsed = json::parse(request, nullptr, false);
  return parsed.is_object() ? parsed.value("method", std::string()) : std::string();
}

// Nothing listens on the socket until a test calls serve(), which is how the tests of an absent
// service begin.
class TunnelServiceClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _path = _dir.filePath(QStringLiteral("pipe")).toStdString();
    // The variable has to be set before the client is reset and used, so that its first connection
    // goes to this test's socket.
    _pipeEnv.emplace("ZELMOR_PIPE", QByteArray::fromStdString(_path));
    DesktopSettings::resetForTesting();
    DesktopSettings::load();
    // The client is static and shared by all tests of the process; the reset makes request ids
    // start at 1 again, which the handlers and expected requests rely on.
    TunnelServiceClient::resetForTesting();
  }

  void TearDown() override {
    zelmor::testing::resetAppStores();
    // The server goes after the app's stores are reset, so it is still there while they are.
    _server.reset();
  }

  // May be called in the middle of a test, to let the service appear on a path where calls have
  // failed before.
  void serve(FakePipeServer::Handler handler) { _server.emplace(_path, std::move(handler)); }

  // Waits for the call to end and hands back a copy of its result, as the probe is gone on return.
  template <typename T>
  T run(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return probe.done(); }));
    EXPECT_FALSE(probe.failed());
    return *probe.value();
  }
  // A task without a result has no value to read, so it needs this overload, which the compiler
  // prefers over the template.
  void run(QCoro::Task<> task) {
    TaskProbe<> probe(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return probe.done(); }));
  }

  QStringList serviceLines() const { return zelmor::testing::appLogLines(QStringLiteral("service")); }

  // Requests other than the status poll's.
  std::vector<std::string> callsSeen() const {
    std::vector<std::string> calls;
    // Polls are left out because their place among the calls is not what these tests compare;
    // requests() still shows them where it matters.
    for (const std::string& line : _server->requests())
      if (methodOf(line) != "status") calls.push_back(line);
    return calls;
  }

  ManualClock _clock;
  zelmor::testing::AppTestFolder _dir;
  std::string _path;
  std::optional<ScopedEnv> _pipeEnv;
  std::optional<FakePipeServer> _server;
};

// Pins the exact text on the wire. Ids run through calls and polls alike: start 1, poll 2,
// startAwg 3, poll 4, firewall 5, note 6, stop 7, poll 8.
TEST_F(TunnelServiceClientTest, RequestsCarryIdMethodAndTheMembersInOrderWithTheSettingsOfTheMoment) {
  serve([](const std::string& request) {
    // The answer is fixed and does not echo the request, so the check on the result below can tell
    // the two apart.
    if (methodOf(request) == "firewall")
      return FakePipeServer::line(
          answerTo(request, {{"blocking", false}, {"killSwitch", true}, {"lan", false}}));
    return FakePipeServer::line(answerTo(request, {{"ok", true}}));
  });
  DesktopSettings::setKillSwitch(true);
  DesktopSettings::setLanAccess(false);
  run(TunnelServiceClient::start(QStringLiteral(R"({"log":{"loglevel":"warning"}})")));
  // Changed between two calls: start must carry lan false and startAwg lan true, each read when
  // its call is made.
  DesktopSettings::setLanAccess(true);
  run(TunnelServiceClient::startAwg({QStringLiteral("10.8.0.2/32")}, 1280,
                                    QStringLiteral("private_key=00\nlisten_port=0\n")));
  DesktopSettings::setKillSwitch(false);
  const std::optional<json> firewall = run(TunnelServiceClient::firewall());
  TunnelServiceClient::note(QStringLiteral("connect: tapped \"Ünter\""));
  // note() gives nothing to wait for, so the test watches for its arrival: start, startAwg,
  // firewall and note make four.
  ASSERT_TRUE(spinUntil([&] { return callsSeen().size() == 4; }));
  run(TunnelServiceClient::stop());
  // The eighth request is the poll that follows stop; without this wait the list could be read too
  // early.
  ASSERT_TRUE(spinUntil([&] { return _server->requestCount() == 8; }));

  // Compared as text and not as parsed JSON, because the order of the members is part of the
  // check.
  const std::vector<std::string> expected{
      R"({"id":1,"method":"start","config":"{\"log\":{\"loglevel\":\"warning\"}}","killSwitch":true,"lan":false})",
      R"({"id":3,"method":"startAwg","uapi":"private_key=00\nlisten_port=0\n","addresses":["10.8.0.2/32"],"mtu":1280,"dns":[],"killSwitch":true,"lan":true})",
      R"({"id":5,"method":"firewall","killSwitch":false,"lan":true})",
      R"({"id":6,"method":"note","note":"connect: tapped \"Ünter\""})",
      R"({"id":7,"method":"stop"})",
  };
  EXPECT_EQ(callsSeen(), expected);
  // start, startAwg and stop each end with one status poll.
  EXPECT_EQ(_server->requests()[1], R"({"id":2,"method":"status"})");
  EXPECT_EQ(_server->requests()[7], R"({"id":8,"method":"status"})");
  ASSERT_TRUE(firewall);
  // The request carried killSwitch false and the server answered true: the caller gets the
  // service's answer, not its own setting.
  EXPECT_EQ((*firewall)["killSwitch"], true);
  EXPECT_EQ(_server->connections(), 1);  // one connection serves every call

  // Answers without a state count as disconnected, so the first poll logs that state and the two
  // later ones find no change. Neither the polls nor the note log a line of their own.
  EXPECT_EQ(serviceLines(),
            QStringList({
                QStringLiteral("start: ok (0 ms)"),
                QStringLiteral("state disconnected"),
                QStringLiteral("startAwg: ok (0 ms)"),
                QStringLiteral("firewall: ok (0 ms)"),
                QStringLiteral("firewall: {blocking: false, id: 5, killSwitch: true, lan: false}"),
                QStringLiteral("stop: ok (0 ms)"),
            }));
}

// After a time-out the connection cannot be used again, since the next line read from it might be
// the old answer. The client must drop it and open another.
TEST_F(TunnelServiceClientTest, ATimeOutClosesTheConnectionAndTheLateAnswerNeverReachesTheNextCall) {
  serve([](const std::string& request) {
    const json parsed = json::parse(request);
    if (parsed["id"] == 1) {
      FakePipeServer::Reply late = FakePipeServer::line(answerTo(request, {{"version", "late"}}));
      // A held reply is kept back until the client's side of the connection has ended.
      late.hold = true;
      return late;
    }
    return FakePipeServer::line(answerTo(request, {{"version", "fresh"}}));
  });
  TaskProbe<std::optional<QString>> first(TunnelServiceClient::coreVersion());
  ASSERT_TRUE(spinUntil([&] { return _server->requestCount() == 1; }));
  // One millisecond short of the limit the call must still be waiting; the next millisecond ends
  // it.
  _clock.advance(TunnelServiceClient::shortTimeout - 1ms);
  EXPECT_FALSE(first.done());
  _clock.advance(1ms);
  // No spinning is needed: advancing the clock runs the time-out itself.
  ASSERT_TRUE(first.done());
  EXPECT_EQ(*first.value(), std::nullopt);
  // The worker blocked in its read woke up: the service saw the connection end, then answered.
  ASSERT_TRUE(spinUntil([&] { return _server->lateAnswers() == 1; }));

  // Had the connection been kept, this call could have returned the late answer in place of the
  // fresh one.
  EXPECT_EQ(run(TunnelServiceClient::coreVersion()), QStringLiteral("fresh"));
  EXPECT_EQ(_server->connections(), 2);
  EXPECT_EQ(serviceLines(), QStringList({
                                QStringLiteral("version: NO ANSWER after 8000 ms: no answer within 8000 ms"),
                                QStringLiteral("version: ok (0 ms)"),
                            }));
}

// Diag stands for the slow methods: it outlives the 8 seconds that end a version call, is still
// open at 44 and gives up at 45.
TEST_F(TunnelServiceClientTest, SlowMethodsWaitFortyFiveSeconds) {
  serve([](const std::string& request) {
    FakePipeServer::Reply late = FakePipeServer::line(answerTo(request, {{"ok", true}}));
    late.hold = methodOf(request) == "diag";
    return late;
  });
  TaskProbe<std::optional<json>> diag(TunnelServiceClient::diag());
  ASSERT_TRUE(spinUntil([&] { return _server->requestCount() == 1; }));
  _clock.advance(44s);
  EXPECT_FALSE(diag.done());
  _clock.advance(1s);
  ASSERT_TRUE(diag.done());
  EXPECT_EQ(*diag.value(), std::nullopt);
}

TEST_F(TunnelServiceClientTest, LongLinesCrossInSeveralReadsAndWritesBothWays) {
  // 200 KiB are 204800 bytes; in pieces of 7000 bytes such an answer takes 30, so the client has
  // to join many reads before it finds the line's end.
  const std::string tail(200 * 1024, 'x');
  serve([&tail](const std::string& request) {
    if (methodOf(request) == "start") return FakePipeServer::line(answerTo(request, {{"ok", true}}));
    FakePipeServer::Reply reply =
        FakePipeServer::line(answerTo(request, {{"files", {{"tunnel.log", tail}, {"odd", 5}}}}));
    reply.piece = 7000;
    return reply;
  });
  const QMap<QString, QString> logs = run(TunnelServiceClient::logs());
  EXPECT_EQ(logs.value(QStringLiteral("tunnel.log")).size(), static_cast<qsizetype>(tail.size()));
  EXPECT_EQ(logs.value(QStringLiteral("odd")), QStringLiteral("5"));  // not text: its text form

  // The other direction: a request of more than 300 KiB, which the client has to send on until all
  // of it is written.
  const QString document = QStringLiteral("{\"pad\":\"%1\"}").arg(QString(300 * 1024, QLatin1Char('y')));
  run(TunnelServiceClient::start(document));
  const std::vector<std::string> calls = callsSeen();
  ASSERT_EQ(calls.size(), 2u);
  // The document travels as a JSON string inside the request, so parsing the request once must
  // give back its text unchanged.
  EXPECT_EQ(json::parse(calls[1])["config"], document.toStdString());
  EXPECT_EQ(_server->connections(), 1);
}

// A leftover line must not be kept for later: the second call would then return B without asking
// the server.
TEST_F(TunnelServiceClientTest, ASecondLineInTheSameReadIsDropped) {
  serve([](const std::string& request) {
    if (json::parse(request)["id"] == 1)
      return FakePipeServer::Reply{answerTo(request, {{"version", "A"}}) + "\n" +
                                   answerTo(request, {{"version", "B"}}) + "\n"};
    return FakePipeServer::line(answerTo(request, {{"version", "C"}}));
  });
  EXPECT_EQ(run(TunnelServiceClient::coreVersion()), QStringLiteral("A"));
  EXPECT_EQ(run(TunnelServiceClient::coreVersion()), QStringLiteral("C"));
  EXPECT_EQ(_server->connections(), 1);
}

// A refused start has to show in three places: in the log, as a dropped connection, and as a
// status that carries the error the service reports from then on.
TEST_F(TunnelServiceClientTest, AFailedStartIsLoggedReconnectsAndThePollReportsTheServicesError) {
  std::atomic<bool> failed{false};
  serve([&failed](const std::string& request) {
    const std::string method = methodOf(request);
    if (method == "start") {
      // From here on the handler gives polls the error too, as a service does that remembers its
      // failed start.
      failed = true;
      return FakePipeServer::line(answerTo(request, {{"error", "xray: engine exited"}}));
    }
    if (failed)
      return FakePipeServer::line(answerTo(request, {{"error", "start"}, {"state", "disconnected"}}));
    return FakePipeServer::line(answerTo(request, {{"state", "disconnected"}}));
  });
  std::vector<TunnelStatus> seen;
  QObject listener;
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [&seen](const TunnelStatus& status) { seen.push_back(status); });
  // The healthy status must be seen before the start, or the two states could not be told apart as
  // a change.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));

  run(TunnelServiceClient::start(QStringLiteral("{}")));
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0], (TunnelStatus{TunnelState::disconnected, std::nullopt, std::nullopt}));
  EXPECT_EQ(seen[1], (TunnelStatus{TunnelState::disconnected, QStringLiteral("start"), std::nullopt}));
  EXPECT_EQ(_server->connections(), 2);  // dropped after the error, reopened by the poll
  // The failure is logged twice, once as the answer to the request and once as the outcome of the
  // start; the poll then adds the new state.
  EXPECT_EQ(serviceLines(), QStringList({
                                QStringLiteral("state disconnected"),
                                QStringLiteral("start: ERROR xray: engine exited (0 ms)"),
                                QStringLiteral("start failed: xray: engine exited"),
                                QStringLiteral("state disconnected (start)"),
                            }));

  // The same failed state again emits nothing.
  _clock.advance(TunnelServiceClient::pollInterval);
  // This start fails like the first, and its poll brings the same state and error, so the listener
  // hears nothing new.
  run(TunnelServiceClient::start(QStringLiteral("{}")));
  run(TunnelServiceClient::isAvailable());  // queued behind the poll: it has finished
  EXPECT_EQ(seen.size(), 2u);
}

// No server exists for the first half, so each connection attempt fails. The second half starts
// one on the same path and expects the next poll to find it.
TEST_F(TunnelServiceClientTest, WithTheServiceAbsentCallsFailUsingNoIdAndThePollSaysSoOnce) {
  std::vector<TunnelStatus> seen;
  QObject listener;
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [&seen](const TunnelStatus& status) { seen.push_back(status); });
  // The failed first poll counts as a status: disconnected, with the error service.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
  EXPECT_FALSE(run(TunnelServiceClient::isAvailable()));
  run(TunnelServiceClient::start(QStringLiteral("{}")));
  for (int tick = 0; tick < 3; ++tick)
    _clock.advance(TunnelServiceClient::pollInterval);
  // Traffic has no way to report a failure in its result; it gives zeroes.
  EXPECT_EQ(run(TunnelServiceClient::traffic()), std::make_pair(qint64(0), qint64(0)));
  EXPECT_EQ(seen, std::vector<TunnelStatus>{
                      (TunnelStatus{TunnelState::disconnected, QStringLiteral("service"), std::nullopt})});
  // Three more polls and the version and traffic calls fail without adding a line; the start does
  // add one, since a user's action failed.
  EXPECT_EQ(serviceLines(), QStringList({
                                QStringLiteral("NOT ANSWERING: ZelmorTunnel is not running"),
                                QStringLiteral("start failed: ZelmorTunnel is not running"),
                            }));

  serve([](const std::string& request) {
    // The time has a fraction of a millisecond, which must be cut: 1766300000123.7 becomes
    // 1766300000123.
    return FakePipeServer::line(answerTo(request, {{"state", "connected"}, {"since", 1766300000123.7}}));
  });
  _clock.advance(TunnelServiceClient::pollInterval);
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
  // Ids are used up by requests that are sent, so after all the failed calls the first one to
  // arrive still has id 1.
  EXPECT_EQ(_server->requests().front(), R"({"id":1,"method":"status"})");
  EXPECT_EQ(seen[1].state, TunnelState::connected);
  EXPECT_EQ(seen[1].error, std::nullopt);
  EXPECT_EQ(seen[1].since, QDateTime::fromMSecsSinceEpoch(1766300000123));
}

// The stream holds no current value for newcomers: a listener that connects between two changes
// gets nothing until the state differs from the last one emitted.
TEST_F(TunnelServiceClientTest, StatusCarriesChangesOnlyAndALateListenerWaitsForTheNextChange) {
  // Atomic because the test changes it while the handler reads it on the server's thread.
  std::atomic<int> phase{0};
  serve([&phase](const std::string& request) {
    if (phase == 0) return FakePipeServer::line(answerTo(request, {{"state", "connecting"}}));
    return FakePipeServer::line(answerTo(request, {{"state", "connected"}, {"since", 1766300000000}}));
  });
  std::vector<TunnelStatus> early;
  std::vector<TunnelStatus> late;
  QObject listener;
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [&early](const TunnelStatus& status) { early.push_back(status); });
  ASSERT_TRUE(spinUntil([&] { return early.size() == 1; }));
  // Each call below waits in the queue behind the poll of the tick before it.
  for (int tick = 1; tick <= 3; ++tick) {
    _clock.advance(TunnelServiceClient::pollInterval);
    // Waiting for this call proves that the tick's poll has finished, which makes it possible to
    // check that nothing was emitted.
    run(TunnelServiceClient::isAvailable());
  }
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [&late](const TunnelStatus& status) { late.push_back(status); });
  // One more poll with the late listener connected: the state is still connecting, so neither list
  // may grow.
  _clock.advance(TunnelServiceClient::pollInterval);
  run(TunnelServiceClient::isAvailable());
  EXPECT_EQ(early.size(), 1u);
  EXPECT_TRUE(late.empty());

  // Now the answer differs, and the next poll must reach both listeners once.
  phase = 1;
  _clock.advance(TunnelServiceClient::pollInterval);
  run(TunnelServiceClient::isAvailable());
  ASSERT_EQ(early.size(), 2u);
  ASSERT_EQ(late.size(), 1u);
  const std::vector<std::string> requests = _server->requests();
  // The version calls are in the list as well, so the polls are counted by method: one at the
  // start, three in the loop, then one and one.
  const auto statusPolls = std::count_if(requests.begin(), requests.end(),
                                         [](const std::string& line) { return methodOf(line) == "status"; });
  EXPECT_EQ(early[0].state, TunnelState::connecting);
  EXPECT_EQ(late[0], early[1]);
  EXPECT_EQ(late[0].state, TunnelState::connected);
  EXPECT_EQ(statusPolls, 6);  // the first listener's poll and one per tick
}

// The listener stays connected throughout, so a poll that survived the reset would have reason to
// go on asking.
TEST_F(TunnelServiceClientTest, ResetStopsThePollAndClosesTheConnection) {
  serve([](const std::string& request) {
    return FakePipeServer::line(answerTo(request, {{"state", "connected"}}));
  });
  QObject listener;
  int events = 0;
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [&events](const TunnelStatus&) { ++events; });
  ASSERT_TRUE(spinUntil([&] { return events == 1; }));
  TunnelServiceClient::resetForTesting();
  // The server sees the end of the connection on its own thread, a little after the reset returns.
  ASSERT_TRUE(spinUntil([&] { return _server->endedConnections() == 1; }));
  // Ten intervals would bring ten polls if the timer still ran; the count must stay at the one
  // from before.
  _clock.advance(10 * TunnelServiceClient::pollInterval);
  EXPECT_EQ(_server->requestCount(), 1u);
  // Nothing may be left on the clock either, or a later advance would call into a client that has
  // been reset.
  EXPECT_EQ(_clock.pendingCalls(), 0u);
}

TEST_F(TunnelServiceClientTest, CallsRunOneAtATimeInTheOrderTheyWereMade) {
  serve([](const std::string& request) {
    // Each answer names the id of its request, so a result shows which place in the order its call
    // had.
    return FakePipeServer::line(
        answerTo(request, {{"version", std::to_string(json::parse(request)["id"].get<int>())}}));
  });
  // All three are started before any is waited for; they would mix on the shared connection if the
  // client did not queue them.
  TaskProbe<std::optional<QString>> first(TunnelServiceClient::coreVersion());
  TaskProbe<std::optional<QString>> second(TunnelServiceClient::coreVersion());
  TaskProbe<std::optional<QString>> third(TunnelServiceClient::coreVersion());
  // The third is the last in the queue, so the first two have their values once it is done.
  ASSERT_TRUE(spinUntil([&] { return third.done(); }));
  EXPECT_EQ(*first.value(), QStringLiteral("1"));
  EXPECT_EQ(*second.value(), QStringLiteral("2"));
  EXPECT_EQ(*third.value(), QStringLiteral("3"));
}

// Polls must not pile up behind a slow start, or its end would release a burst of requests that
// all ask the same thing.
TEST_F(TunnelServiceClientTest, WhileALongCallHoldsTheQueueAtMostOneStatusPollWaitsBehindIt) {
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  serve([&](const std::string& request) {
    if (methodOf(request) == "start") {
      std::unique_lock lock(mutex);
      // Holds the server's thread inside the start request until the test sets open, so the start
      // stays unanswered while the clock moves.
      released.wait(lock, [&] { return open; });
    }
    return FakePipeServer::line(answerTo(request, {{"state", "connecting"}}));
  });
  QObject listener;
  int events = 0;
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [&events](const TunnelStatus&) { ++events; });
  ASSERT_TRUE(spinUntil([&] { return events == 1; }));

  TaskProbe<TunnelServiceClient::Started> start(TunnelServiceClient::start(QStringLiteral("{}")));
  // The second request is the start: waiting for it makes sure that it holds the queue before the
  // first tick.
  ASSERT_TRUE(spinUntil([&] { return _server->requestCount() == 2; }));
  for (int tick = 0; tick < 10; ++tick)
    _clock.advance(TunnelServiceClient::pollInterval);
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so the handler cannot miss the change between testing the flag and
    // going to sleep.
    open = true;
  }
  released.notify_all();
  ASSERT_TRUE(spinUntil([&] { return start.done(); }));
  run(TunnelServiceClient::isAvailable());  // behind whatever the start left queued

  std::vector<std::string> methods;
  for (const std::string& line : _server->requests())
    methods.push_back(methodOf(line));
  // The first listener's poll, the start, one waiting poll (the start's own poll finds it under
  // way), and the version call.
  EXPECT_EQ(methods, (std::vector<std::string>{"status", "start", "status", "version"}));
}

// Only lines for connect are mirrored; the line for api goes to the log alone.
TEST_F(TunnelServiceClientTest, AsTheLogMirrorItSendsEachConnectLineAsANoteWithoutWaiting) {
  serve([](const std::string& request) { return FakePipeServer::line(answerTo(request, {{"ok", true}})); });
  AppLog::mirror = TunnelServiceClient::note;
  AppLog::connect(QStringLiteral("attempt 1: de-fra-01 vless"));
  AppLog::log(QStringLiteral("api"), QStringLiteral("not mirrored"));
  // The note is sent without a caller that waits for it, so its arrival is what the test can watch
  // for.
  ASSERT_TRUE(spinUntil([&] { return _server->requestCount() == 1; }));
  EXPECT_EQ(_server->requests()[0], R"({"id":1,"method":"note","note":"attempt 1: de-fra-01 vless"})");
  run(TunnelServiceClient::isAvailable());
  EXPECT_TRUE(serviceLines().filter(QStringLiteral("note")).isEmpty());  // a quiet method
}

// One raw first answer and what it must lead to: the result of isAvailable, and whether the next
// call finds the same connection open.
struct AnswerCase {
  const char* name;
  std::string answer;
  bool available;
  bool connectionKept;
};

void PrintTo(const AnswerCase& shape, std::ostream* out) {
  *out << shape.name;
}

// A version answer whose "x" holds arrays, so that the whole nests `depth` levels.
std::string nestedAnswer(int depth) {
  // The object itself is the first level, so one array fewer is needed: a depth of 3 gives
  // "x":[[]].
  const auto arrays = static_cast<std::size_t>(depth - 1);
  return R"({"id":1,"version":"2.5.0","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

class AnswerShapeTest : public TunnelServiceClientTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerShapeTest, OnlyAnObjectWithoutAnErrorTextIsASuccessAndAFailureDropsTheConnection) {
  const AnswerCase& shape = GetParam();
  serve([&shape](const std::string& request) {
    // The shape under test is sent once, as it stands; the second call gets a good answer, so it
    // succeeds whether or not a new connection was needed.
    if (json::parse(request)["id"] == 1) return FakePipeServer::Reply{shape.answer + "\n"};
    return FakePipeServer::line(answerTo(request, {{"version", "2.5.0"}}));
  });
  EXPECT_EQ(run(TunnelServiceClient::isAvailable()), shape.available);
  EXPECT_TRUE(run(TunnelServiceClient::isAvailable()));
  // A refused answer costs the connection, which makes the second call open another.
  EXPECT_EQ(_server->connections(), shape.connectionKept ? 1 : 2);
}

// An error member of either type tried, text or number, makes the answer a failure, while a
// missing version does not. The byte 0xff cannot occur in UTF-8. Nesting is accepted up to 64
// levels and refused at 65.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerShapeTest,
    ::testing::Values(AnswerCase{"object", R"({"id":1,"version":"2.5.0"})", true, true},
                      AnswerCase{"objectWithoutVersion", R"({"id":1})", true, true},
                      AnswerCase{"notJson", "version 2.5.0", false, false},
                      AnswerCase{"array", "[1,2]", false, false},
                      AnswerCase{"errorText", R"({"error":"unknown method","id":1})", false, false},
                      AnswerCase{"errorNotText", R"({"error":5,"id":1})", false, false},
                      AnswerCase{"notUtf8", "{\"id\":1,\"version\":\"\xff\"}", false, false},
                      AnswerCase{"nested64Deep", nestedAnswer(64), true, true},
                      AnswerCase{"nested65Deep", nestedAnswer(65), false, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// The members of an answer as JSON text, without the id, and the pair of counters that the client
// must make of them.
struct TrafficCase {
  const char* name;
  std::string members;
  qint64 rx;
  qint64 tx;
};

void PrintTo(const TrafficCase& shape, std::ostream* out) {
  *out << shape.name << ' ' << shape.members;
}

class TrafficTest : public TunnelServiceClientTest, public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(TrafficTest, CountersAreCutToIntegersAndAWrongTypeGivesZeroesOnAKeptConnection) {
  const TrafficCase& shape = GetParam();
  serve([&shape](const std::string& request) {
    // Parsed anew for each request, as answerTo adds that request's id.
    json members = json::parse(shape.members);
    return FakePipeServer::line(answerTo(request, members));
  });
  EXPECT_EQ(run(TunnelServiceClient::traffic()), std::make_pair(shape.rx, shape.tx));
  // A second call is what shows that the connection was kept: a dropped one would raise the count
  // to 2.
  run(TunnelServiceClient::traffic());
  EXPECT_EQ(_server->connections(), 1);
  EXPECT_TRUE(serviceLines().isEmpty());  // traffic is a quiet method
}

// Fractions are cut, not rounded: 10.9 gives 10. A missing counter is 0 and leaves the other
// alone, but one of the wrong type makes both 0, even though tx was a good 3.
INSTANTIATE_TEST_SUITE_P(Counters, TrafficTest,
                         ::testing::Values(TrafficCase{"both", R"({"rx":1024,"tx":77})", 1024, 77},
                                           TrafficCase{"missingRx", R"({"tx":5})", 0, 5},
                                           TrafficCase{"fractions", R"({"rx":10.9,"tx":3.2})", 10, 3},
                                           TrafficCase{"textRx", R"({"rx":"10","tx":3})", 0, 0}),
                         [](const ::testing::TestParamInfo<TrafficCase>& info) {
                           return std::string(info.param.name);
                         });

// A process of another user that took the socket's path first: the client must not send it a
// byte, since requests carry tunnel keys.
TEST_F(TunnelServiceClientTest, AServerOfAnotherUserIsRefusedBeforeAnythingIsSent) {
  // Changing to another user needs root; other runs skip the test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  // The child is no longer root when it binds, so the folder must let any user create the socket
  // in it.
  ASSERT_EQ(::chmod(_dir.path().toUtf8().constData(), 0777), 0);
  // Two pipes from child to parent: ready says that the socket listens, report brings the number
  // of bytes the client sent.
  int ready[2];
  int report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so a path shorter than sun_path ends in a null byte without one
    // being copied.
    std::memcpy(address.sun_path, _path.data(), _path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
      ::_exit(4);
    // Written after listen(), so the parent's connection attempt cannot come too early.
    if (::write(ready[1], "r", 1) != 1) ::_exit(5);
    const int client = ::accept(fd, nullptr, nullptr);
    long total = 0;
    char buffer[256];
    ssize_t got;
    // Counts until the client closes its end; a client that closes without sending leaves the
    // total at 0.
    while ((got = ::read(client, buffer, sizeof buffer)) > 0)
      total += got;
    // Only system calls after fork: the parent's other threads may hold the allocator's lock.
    ::_exit(::write(report[1], &total, sizeof total) == sizeof total ? 0 : 6);
  }
  ::close(ready[1]);
  ::close(report[1]);
  char mark = 0;
  // The parent has closed its own write ends, so a child that fails early ends this read with 0
  // bytes and the test stops instead of hanging.
  ASSERT_EQ(::read(ready[0], &mark, 1), 1);

  EXPECT_FALSE(run(TunnelServiceClient::isAvailable()));
  long received = -1;
  // Waits until the child has seen the connection end, so the total is final.
  ASSERT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
  EXPECT_EQ(received, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child's exit codes 3 to 6 each name the step that failed; 0 means that it also delivered
  // its count.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(report[0]);
  // The refusal is the one line logged and names the uid that the child took.
  EXPECT_EQ(serviceLines(),
            QStringList(
                {QStringLiteral("pipe %1 refused: served by uid 65534").arg(QString::fromStdString(_path))}));
}

}  // namespace

#include "core/analytics/connection_reports.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/vpn/network_kind.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::AppInfo;
using zelmor::ConfigApi;
using zelmor::ConnectionReports;
using zelmor::NetworkInterfaceInfo;
using zelmor::NetworkKind;
using zelmor::Preferences;
using zelmor::Server;
using zelmor::Transport;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::ManualClock;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString firstBase = QStringLiteral("https://localhost:47443");
const QString secondBase = QStringLiteral("http://127.0.0.2:47080");
const QString queueKey = QStringLiteral("reports.queue");
const QDateTime start(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
constexpr qint64 startSeconds = 1'772'625'600;  // `start`

class Interfaces : public zelmor::NetworkInterfaceSource {
public:
  std::optional<std::vector<NetworkInterfaceInfo>> list() override { return listing; }
  std::optional<std::vector<NetworkInterfaceInfo>> listing =
      std::vector<NetworkInterfaceInfo>{{QStringLiteral("wlan0"), false, true, false, true}};
};

zelmor::ServerPtr server(const char* host, Json vless = nullptr) {
  Json object = {{"hostname", host}, {"country", "DE"}, {"location", "Berlin"}};
  if (!vless.is_null()) object["vless"] = std::move(vless);
  return Server::fromJson(object);
}

Json vlessWith(Json stream) {
  Json endpoint = {{"port", 443}, {"uuid", "u"}, {"sni", "s"}, {"publicKey", "k"}};
  if (!stream.is_null()) endpoint["stream"] = std::move(stream);
  return endpoint;
}

ConnectionReports::Run connectedRun() {
  ConnectionReports::Run run;
  run.attempts = 1;
  run.outcome = QStringLiteral("connected");
  return run;
}

// A stored event of the queue: its id, "ts" seconds before the start, and padding.
Json stored(int id, qint64 age = 60, qsizetype pad = 0) {
  Json event = {{"id", "E" + std::to_string(id)}, {"kind", "attempt"}, {"ts", startSeconds - age}};
  if (pad > 0) event["pad"] = std::string(static_cast<std::size_t>(pad), 'x');
  return event;
}

class ConnectionReportsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    zelmor::AppConfig::resetForTesting();
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    Preferences::setBool(QStringLiteral("privacyAnswered"), true);
    zelmor::Funnel::load();
    zelmor::Analytics::load();
    ConfigApi::setClientForTesting(_http);
    NetworkKind::setSourceForTesting(_interfaces);
    zelmor::SecureStore::setBackendForTesting(_store);
    _http->script(firstBase, {FakeHttpClient::answer(200, "{}")});
  }

  void TearDown() override {
    while (_clock.advanceToNext()) {
    }
    ConnectionReports::resetForTesting();
    NetworkKind::resetForTesting();
    zelmor::testing::resetAppStores();
  }

  void storeQueue(const Json& events) {
    Preferences::setText(queueKey, QString::fromStdString(events.dump()));
  }

  // The queue as it is stored now (no bounds applied); empty when the preference is gone.
  Json storedQueue() const {
    const std::optional<QString> text = Preferences::textValue(queueKey);
    return text ? Json::parse(text->toStdString()) : Json::array();
  }

  void sendIfDue() {
    TaskProbe<> probe(ConnectionReports::_sendIfDue());
    _clock.advance(0ms);
    ASSERT_TRUE(probe.done());
    ASSERT_FALSE(probe.failed());
  }

  // The events of each upload to the first base, with the time it started.
  struct Upload {
    Json events;
    std::chrono::milliseconds at;
  };
  std::vector<Upload> uploads() const {
    std::vector<Upload> list;
    for (const FakeHttpClient::Sent& sent : _http->sent())
      if (sent.request.url == firstBase + QStringLiteral("/report"))
        list.push_back({Json::parse(sent.request.body.toStdString())["events"], sent.at});
    return list;
  }

  static std::vector<std::string> ids(const Json& events) {
    std::vector<std::string> list;
    for (const Json& event : events)
      list.push_back(event.value("id", ""));
    return list;
  }

  ConnectionReports::Attempt failedAttempt(int number = 1) const {
    return {.autoMode = true,
            .entry = nullptr,
            .error = QStringLiteral("handshake"),
            .listAge = 5s,
            .number = number,
            .runId = QStringLiteral("run-1"),
            .exit = server("de1.example"),
            .stage = QStringLiteral("connect"),
            .startedAt = _clock.monotonicNow(),
            .transport = Transport::awg};
  }

  zelmor::testing::AppTestFolder _dir;
  zelmor::testing::ScopedEnv _zone{"TZ", QByteArray("UTC")};
  ManualClock _clock{start};
  std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<Interfaces> _interfaces = std::make_shared<Interfaces>();
  std::shared_ptr<zelmor::testing::FakeSecureBackend> _store =
      std::make_shared<zelmor::testing::FakeSecureBackend>();
  // Takes analytics events in place of an uploader.
  zelmor::testing::EventRecorder _events;
};

// --- values and events ---

TEST_F(ConnectionReportsTest, ValueFunctions) {
  const zelmor::ServerPtr plain = server("de1.example");
  const zelmor::ServerPtr xhttp = server("nl1.example", vlessWith({{"network", "xhttp"}}));
  const zelmor::ServerPtr tcp = server("nl2.example", vlessWith({{"network", "tcp"}}));
  const zelmor::ServerPtr noStream = server("nl3.example", vlessWith(nullptr));
  const zelmor::ServerPtr entry = server("fi1.example");
  const struct {
    const char* name;
    zelmor::ServerPtr entry;
    zelmor::ServerPtr exit;
    Transport transport;
    const char* address;
    const char* transportName;
  } hops[] = {
      {"AmneziaWG", nullptr, plain, Transport::awg, "de1.example", "awg"},
      {"Hysteria 2", nullptr, plain, Transport::hysteria2, "de1.example", "hysteria2"},
      {"VLESS over xhttp", nullptr, xhttp, Transport::vless, "nl1.example", "vless-xhttp"},
      {"VLESS over tcp", nullptr, tcp, Transport::vless, "nl2.example", "vless"},
      {"VLESS without a stream", nullptr, noStream, Transport::vless, "nl3.example", "vless"},
      {"xhttp does not make hysteria2 VLESS", nullptr, xhttp, Transport::hysteria2, "nl1.example",
       "hysteria2"},
      {"double hop", entry, plain, Transport::awg, "fi1.example>de1.example", "double"},
      {"double hop whatever the transport", entry, xhttp, Transport::vless, "fi1.example>nl1.example",
       "double"},
  };
  for (const auto& hop : hops) {
    SCOPED_TRACE(hop.name);
    EXPECT_EQ(ConnectionReports::address(hop.entry.get(), *hop.exit), QString::fromLatin1(hop.address));
    EXPECT_EQ(ConnectionReports::transportName(hop.transport, *hop.exit, hop.entry != nullptr),
              QString::fromLatin1(hop.transportName));
  }

  const struct {
    QString input;
    QString runId;
    QString stage;
  } texts[] = {
      {QStringLiteral("abc-DEF-019"), QStringLiteral("abc-DEF-019"), QStringLiteral("abc-DEF-019")},
      {QStringLiteral("a b\r\nc_d.e/f\"g"), QStringLiteral("abcdefg"), QStringLiteral("a_b__c_d.e_f_g")},
      {QStringLiteral("ünï"), QStringLiteral("n"), QStringLiteral("_n_")},
      {QString(50, QLatin1Char('r')), QString(40, QLatin1Char('r')), QString(32, QLatin1Char('r'))},
      {QString(45, QLatin1Char('/')) + QStringLiteral("ok"), QStringLiteral("ok"),
       QString(32, QLatin1Char('_'))},
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.input.toStdString());
    EXPECT_EQ(ConnectionReports::cleanRunId(text.input), text.runId);
    EXPECT_EQ(ConnectionReports::cleanStage(text.input), text.stage);
  }

  const struct {
    const char* version;
    int build;
    const char* text;
  } builds[] = {
      {"2.5.0", 250, "2.5 (250)"},
      {"2.5.1", 7, "2.5.1 (7)"},
      {"2.5.1-beta.20260304.1234", 250, "2.5.1-beta.20260304.1234"},
      {"2.5.1-beta.2026", 12345, "2.5.1-beta.2026 (12345)"},
      {"2.5.1-beta.202601", 12345, "2.5.1-beta.202601 (12345"},
  };
  for (const auto& build : builds) {
    SCOPED_TRACE(build.version);
    AppInfo::load(QString::fromLatin1(build.version), build.build);
    EXPECT_EQ(ConnectionReports::buildText(), QString::fromLatin1(build.text));
  }

  static const QRegularExpression lower(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  const QString runId = ConnectionReports::newRunId();
  EXPECT_TRUE(lower.match(runId).hasMatch()) << runId.toStdString();
  EXPECT_NE(ConnectionReports::newRunId(), runId);
}

TEST_F(ConnectionReportsTest, AnAttemptEventHasItsMembersInOrderWithTheTimesOfTheCall) {
  _http->script(firstBase, {FakeHttpClient::hang()});  // the stored event stays in the queue
  ConnectionReports::Attempt attempt = failedAttempt(3);
  _clock.advance(1234ms);
  ConnectionReports::attempt(attempt);
  _clock.advance(0ms);

  const Json queue = storedQueue();
  ASSERT_EQ(queue.size(), 1u);
  const Json& event = queue[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : event.items())
    keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "kind", "ok", "server", "transport", "error", "ms", "attempt",
                                      "net", "auto", "ts", "at", "build", "run_id", "stage", "list_age_s"}));
  static const QRegularExpression upper(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  EXPECT_TRUE(upper.match(QString::fromStdString(event["id"].get<std::string>())).hasMatch());
  Json expected = event;
  expected["kind"] = "attempt";
  expected["ok"] = false;
  expected["server"] = "de1.example";
  expected["transport"] = "awg";
  expected["error"] = "handshake";
  expected["ms"] = 1234;
  expected["attempt"] = 3;
  expected["net"] = "wifi";
  expected["auto"] = true;
  expected["ts"] = startSeconds + 1;
  expected["at"] = "2026-03-04T12:00:01Z";
  expected["build"] = "2.5 (250)";
  expected["run_id"] = "run-1";
  expected["stage"] = "connect";
  expected["list_age_s"] = 5;
  EXPECT_EQ(event, expected);

  // A success carries no error or stage; a negative list age is 0; options left out are absent.
  attempt.error.reset();
  attempt.stage.reset();
  attempt.runId.reset();
  attempt.listAge = -30s;
  attempt.entry = server("fi1.example");
  const Json ok =
      ConnectionReports::_attemptEvent(attempt, start, attempt.startedAt, QStringLiteral("other"));
  EXPECT_EQ(ok["ok"], true);
  EXPECT_EQ(ok["server"], "fi1.example>de1.example");
  EXPECT_EQ(ok["transport"], "double");
  EXPECT_EQ(ok["list_age_s"], 0);
  for (const char* absent : {"error", "stage", "run_id"})
    EXPECT_FALSE(ok.contains(absent)) << absent;
}

TEST_F(ConnectionReportsTest, ARunEventHasItsMembersInOrder) {
  QStringList tried;
  for (int i = 0; i < 25; ++i)
    tried << QStringLiteral("s%1.example").arg(i);
  const ConnectionReports::Run run{.attempts = 4,
                                   .autoMode = false,
                                   .error = QStringLiteral("no_traffic"),
                                   .runId = QStringLiteral("r 1"),
                                   .listAge = 90s,
                                   .outcome = QStringLiteral("unreachable"),
                                   .secondPass = true,
                                   .servers = tried,
                                   .startedAt = _clock.monotonicNow()};
  const Json event =
      ConnectionReports::_runEvent(run, start, *run.startedAt + 2500ms, QStringLiteral("cellular"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : event.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "ok", "error", "net", "auto", "ts", "at", "build",
                                            "run_id", "list_age_s", "outcome", "duration_ms", "attempts",
                                            "servers", "second_pass"}));
  EXPECT_EQ(event["kind"], "run");
  EXPECT_EQ(event["ok"], false);
  EXPECT_EQ(event["net"], "cellular");
  EXPECT_EQ(event["ts"], startSeconds);
  EXPECT_EQ(event["run_id"], "r1");
  EXPECT_EQ(event["duration_ms"], 2500);
  EXPECT_EQ(event["servers"].size(), 20u);
  EXPECT_EQ(event["servers"][19], "s19.example");
  EXPECT_EQ(event["second_pass"], true);

  // Connected, without a start time, an error, a run id or a list age.
  const Json connected =
      ConnectionReports::_runEvent(connectedRun(), start, _clock.monotonicNow(), QStringLiteral("other"));
  EXPECT_EQ(connected["ok"], true);
  EXPECT_EQ(connected["duration_ms"], 0);
  EXPECT_EQ(connected["servers"], Json::array());
  for (const char* absent : {"error", "run_id", "list_age_s"})
    EXPECT_FALSE(connected.contains(absent)) << absent;
}

TEST_F(ConnectionReportsTest, TheNetworkIsClassifiedWhenTheEventIsStored) {
  const struct {
    const char* name;
    std::optional<std::vector<NetworkInterfaceInfo>> listing;
    const char* net;
  } cases[] = {
      {"Wi-Fi", std::vector<NetworkInterfaceInfo>{{QStringLiteral("wlan0"), false, true, false, true}},
       "wifi"},
      {"cellular", std::vector<NetworkInterfaceInfo>{{QStringLiteral("rmnet0"), false, true, false, true}},
       "cellular"},
      {"Ethernet", std::vector<NetworkInterfaceInfo>{{QStringLiteral("eth0"), false, true, false, true}},
       "other"},
      {"no network", std::vector<NetworkInterfaceInfo>{}, "other"},
      {"no listing", std::nullopt, "other"},
  };
  _http->script(firstBase, {FakeHttpClient::hang()});
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Preferences::remove(queueKey);
    _interfaces->listing = row.listing;
    ConnectionReports::run(connectedRun());
    _clock.advance(0ms);
    ASSERT_EQ(storedQueue().size(), 1u);
    EXPECT_EQ(storedQueue()[0]["net"], row.net);
  }
}

// --- consent ---

TEST_F(ConnectionReportsTest, NothingIsRecordedOrKeptWithoutConsent) {
  const struct {
    const char* name;
    bool privacyAnswered;
    bool analytics;
  } cases[] = {
      {"privacy answered, analytics off", true, false},
      {"analytics on, privacy not answered", false, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Preferences::setBool(QStringLiteral("privacyAnswered"), row.privacyAnswered);
    Preferences::setBool(QStringLiteral("analyticsConsent"), row.analytics);
    zelmor::Analytics::load();
    storeQueue(Json::array({stored(1)}));

    ConnectionReports::attempt(failedAttempt());
    _clock.advance(0ms);
    EXPECT_EQ(storedQueue(), Json::array({stored(1)}));  // nothing added
    sendIfDue();
    EXPECT_FALSE(Preferences::contains(queueKey));  // the next upload check discards the queue
  }
  EXPECT_TRUE(uploads().empty());
}

// --- the queue's bounds ---

TEST_F(ConnectionReportsTest, TheQueueKeepsTheNewestHundredEventsOfTheLastDay) {
  Json many = Json::array();
  for (int i = 0; i < 150; ++i)
    many.push_back(stored(i));
  storeQueue(many);
  Json queue = ConnectionReports::_readQueue();
  ASSERT_EQ(queue.size(), 100u);
  EXPECT_EQ(queue.front()["id"], "E50");
  EXPECT_EQ(queue.back()["id"], "E149");

  Json ages = Json::array({stored(1, 86'400),
                           stored(2, 86'399),
                           stored(3, 90'000),
                           stored(4, -5),
                           7,
                           "text",
                           Json::array(),
                           {{"id", "no ts"}},
                           {{"id", "real ts"}, {"ts", startSeconds - 0.5}}});
  storeQueue(ages);
  EXPECT_EQ(ids(ConnectionReports::_readQueue()), (std::vector<std::string>{"E2", "E4", "real ts"}));
  // A day passes: what was fresh is gone on the next read, and a write applies the same bounds.
  _clock.advance(86'400s);
  EXPECT_EQ(ids(ConnectionReports::_readQueue()), (std::vector<std::string>{"E4"}));
  ConnectionReports::_writeQueue(ages);
  EXPECT_EQ(ids(storedQueue()), (std::vector<std::string>{"E4"}));
  ConnectionReports::_writeQueue(Json::array({stored(9, 200'000)}));
  EXPECT_FALSE(Preferences::contains(queueKey));
}

TEST_F(ConnectionReportsTest, AnUnreadableQueueReadsEmpty) {
  const std::string deep = "[{\"ts\":1772625500,\"x\":" + std::string(70, '[') + std::string(70, ']') + "}]";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "[{\"id\":1,"},
      {"not an array", R"({"id":"E1","ts":1772625500})"},
      {"a text ts", R"([{"id":"E1","ts":1772625500},{"id":"E2","ts":"1772625500"}])"},
      {"a null ts", R"([{"id":"E1","ts":1772625500},{"id":"E2","ts":null}])"},
      {"nested too deep", deep},
  };
  _http->script(firstBase, {FakeHttpClient::hang()});
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Preferences::setText(queueKey, QString::fromStdString(row.text));
    EXPECT_EQ(ConnectionReports::_readQueue(), Json::array());
    // The next write replaces it.
    ConnectionReports::run(connectedRun());
    _clock.advance(0ms);
    EXPECT_EQ(storedQueue().size(), 1u);
    while (_clock.advanceToNext()) {
    }
  }
}

// --- uploads ---

TEST_F(ConnectionReportsTest, ABatchIsCutUntilItsBodyFitsButOneEventGoesWhateverItsSize) {
  const struct {
    qsizetype pad;
    std::size_t sent;
  } cases[] = {
      {100, 8},    // about 1,200 bytes
      {5000, 6},   // about 40,000 bytes: cut by 2 to 6 (30,300 bytes)
      {6000, 5},   // 8, 6 (36,000 bytes), 5
      {7500, 4},   // 8, 6, 5 (37,500 bytes), 4
      {9000, 3},   // 8, 6, 5, 4 (36,000 bytes), 3
      {40000, 1},  // down to one
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.pad);
    ConnectionReports::resetForTesting();
    _http = std::make_shared<FakeHttpClient>();
    _http->script(firstBase, {FakeHttpClient::answer(200, "{}")});
    ConfigApi::setClientForTesting(_http);
    Json eight = Json::array();
    for (int i = 0; i < 8; ++i)
      eight.push_back(stored(i, 60, row.pad));
    storeQueue(eight);
    sendIfDue();
    ASSERT_EQ(uploads().size(), 1u);
    const QByteArray body = _http->sent()[0].request.body;
    EXPECT_EQ(uploads()[0].events.size(), row.sent);
    if (row.sent > 1) {
      EXPECT_LE(body.size(), ConnectionReports::bodyLimit);
    }
    // What was cut stays queued for the next batch.
    EXPECT_EQ(storedQueue().size(), 8 - row.sent);
    Preferences::remove(queueKey);
    while (_clock.advanceToNext()) {
    }
  }
}

TEST_F(ConnectionReportsTest, TooLargeHalvesTheBatchAndTheNextAcceptedAnswerRestoresIt) {
  Json hundred = Json::array();
  for (int i = 0; i < 100; ++i)
    hundred.push_back(stored(i));
  storeQueue(hundred);
  _http->script(firstBase, {FakeHttpClient::answer(413, "{}"), FakeHttpClient::answer(200, "{}")});
  sendIfDue();
  EXPECT_EQ(ConnectionReports::batchLimitForTesting(), 50);
  EXPECT_EQ(storedQueue().size(), 100u);  // nothing removed
  while (_clock.advanceToNext()) {
  }
  const std::vector<Upload> sent = uploads();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].events.size(), 100u);
  EXPECT_EQ(sent[1].events.size(), 50u);
  EXPECT_EQ(sent[1].at - sent[0].at, 10s);
  EXPECT_EQ(ids(sent[1].events).front(), "E0");
  EXPECT_EQ(sent[2].events.size(), 50u);
  EXPECT_EQ(ids(sent[2].events).front(), "E50");
  EXPECT_EQ(sent[2].at - sent[1].at, 10s);
  EXPECT_EQ(ConnectionReports::batchLimitForTesting(), 100);
  EXPECT_FALSE(Preferences::contains(queueKey));

  // Halving goes down to one event, and a 413 for one event removes it like any other answer.
  storeQueue(Json::array({stored(200), stored(201), stored(202)}));
  _http->script(firstBase, {FakeHttpClient::answer(413, "{}")});
  sendIfDue();
  while (_clock.advanceToNext()) {
  }
  std::vector<std::size_t> sizes;
  for (const Upload& upload : uploads())
    sizes.push_back(upload.events.size());
  // 3 refused: one at a time; one refused is removed and restores the limit: 2 refused, then 1 and 1.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 50, 50, 3, 1, 2, 1, 1}));
  EXPECT_FALSE(Preferences::contains(queueKey));
}

TEST_F(ConnectionReportsTest, EveryAnswerButNoneAndTooLargeRemovesTheBatch) {
  const struct {
    const char* name;
    std::vector<FakeHttpClient::Reply> first;
    std::vector<FakeHttpClient::Reply> second;
    bool removed;
  } cases[] = {
      {"200", {FakeHttpClient::answer(200, "{}")}, {}, true},
      {"400 with a non-JSON body", {FakeHttpClient::answer(400, "<html>")}, {}, true},
      {"401", {FakeHttpClient::answer(401, R"({"error":"unsigned"})")}, {}, true},
      {"404 moves on to the next base",
       {FakeHttpClient::answer(404, R"({"error":"x"})")},
       {FakeHttpClient::answer(200, "{}")},
       true},
      {"5xx everywhere: no answer",
       {FakeHttpClient::answer(503, "")},
       {FakeHttpClient::answer(500, "")},
       false},
      {"no base answers", {FakeHttpClient::failure(QStringLiteral("refused"))}, {}, false},
      {"a silent host", {FakeHttpClient::hang()}, {}, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ConnectionReports::resetForTesting();
    _http = std::make_shared<FakeHttpClient>();
    _http->script(firstBase, row.first);
    if (!row.second.empty()) _http->script(secondBase, row.second);
    ConfigApi::setClientForTesting(_http);
    storeQueue(Json::array({stored(1), stored(2)}));

    TaskProbe<> probe(ConnectionReports::_sendIfDue());
    while (!probe.done() && _clock.advanceToNext()) {
    }
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(storedQueue().size(), row.removed ? 0u : 2u);
    // No answer starts no timer; the flag is clear, so the next call uploads again.
    EXPECT_EQ(_clock.pendingCalls(), 0u);
    const std::size_t before = uploads().size();
    _clock.advance(10s);
    if (!row.removed) {
      TaskProbe<> again(ConnectionReports::_sendIfDue());
      _clock.advance(0ms);
      EXPECT_EQ(uploads().size(), before + 1);
      while (!again.done() && _clock.advanceToNext()) {
      }
    }
    Preferences::remove(queueKey);
    while (_clock.advanceToNext()) {
    }
  }
}

TEST_F(ConnectionReportsTest, TwoEventsWithinASecondMakeOneUploadAtOnceAndOneTenSecondsLater) {
  ConnectionReports::attempt(failedAttempt(1));
  _clock.advance(400ms);
  ConnectionReports::attempt(failedAttempt(2));
  _clock.advance(0ms);
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(_clock.pendingCalls(), 1u);  // one retry timer
  while (_clock.advanceToNext()) {
  }
  const std::vector<Upload> sent = uploads();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].events.size(), 1u);
  EXPECT_EQ(sent[1].events.size(), 1u);
  EXPECT_EQ(sent[1].events[0]["attempt"], 2);
  EXPECT_EQ(sent[1].at - sent[0].at, 10s);
  EXPECT_FALSE(Preferences::contains(queueKey));
}

TEST_F(ConnectionReportsTest, ManyCallsWhileWaitingSetOneTimer) {
  storeQueue(Json::array({stored(1)}));
  sendIfDue();
  for (int i = 0; i < 5; ++i) {
    ConnectionReports::attempt(failedAttempt(i));
    _clock.advance(1s);
  }
  EXPECT_EQ(_clock.pendingCalls(), 1u);
  _clock.advance(5s);
  ASSERT_EQ(uploads().size(), 2u);
  EXPECT_EQ(uploads()[1].events.size(), 5u);
}

TEST_F(ConnectionReportsTest, TheSpacingRunsOnMonotonicTimeAcrossAWallClockChange) {
  const struct {
    const char* name;
    QDateTime wall;
  } cases[] = {
      {"back by a day", start.addDays(-1)},
      {"forward by an hour", start.addSecs(3600)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ConnectionReports::resetForTesting();
    _http = std::make_shared<FakeHttpClient>();
    _http->script(firstBase, {FakeHttpClient::answer(200, "{}")});
    ConfigApi::setClientForTesting(_http);
    _clock.setNow(start);
    ConnectionReports::attempt(failedAttempt(1));
    _clock.advance(1s);
    _clock.setNow(row.wall);
    ConnectionReports::attempt(failedAttempt(2));
    _clock.advance(0ms);
    EXPECT_EQ(uploads().size(), 1u);  // a clock moved forward does not end the spacing early
    _clock.advance(9s);
    ASSERT_EQ(uploads().size(), 2u);  // nor does one moved back hold it for a day
    EXPECT_EQ(uploads()[1].at - uploads()[0].at, 10s);
    while (_clock.advanceToNext()) {
    }
  }
}

TEST_F(ConnectionReportsTest, EventsQueuedDuringAnUploadStayAndGoNext) {
  _http->script(firstBase, {FakeHttpClient::answer(200, "{}", 3s)});
  storeQueue(Json::array({stored(1), {{"event_id", "X"}, {"id", "E2"}, {"ts", startSeconds}}}));
  TaskProbe<> first(ConnectionReports::_sendIfDue());
  _clock.advance(1s);
  // During the flight a new event is stored, and its upload check must not start a second upload.
  // The answer then removes the batch by identity ("event_id" before "id") from a fresh read.
  ConnectionReports::attempt(failedAttempt(7));
  _clock.advance(0ms);
  EXPECT_EQ(uploads().size(), 1u);
  _clock.advance(2s);
  ASSERT_TRUE(first.done());
  const Json left = storedQueue();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["attempt"], 7);
  while (_clock.advanceToNext()) {
  }
  ASSERT_EQ(uploads().size(), 2u);
  EXPECT_EQ(uploads()[1].events[0]["attempt"], 7);
  EXPECT_EQ(uploads()[1].at - uploads()[0].at, 10s);
}

TEST_F(ConnectionReportsTest, UploadsAreSignedOnceTheDeviceIsRegistered) {
  storeQueue(Json::array({stored(1)}));
  sendIfDue();
  ASSERT_EQ(_http->sent().size(), 1u);
  EXPECT_FALSE(_http->header(0, QStringLiteral("X-Device-Sig")).has_value());
  EXPECT_EQ(_http->sent()[0].request.url, firstBase + QStringLiteral("/report"));

  _store->values[QStringLiteral("device.registration")] =
      QStringLiteral(R"({"deviceId":"D-1","secret":"s"})");
  ASSERT_TRUE(QCoro::waitFor(zelmor::DeviceIdentity::loadRegistration()));
  storeQueue(Json::array({stored(2)}));
  _clock.advance(10s);
  sendIfDue();
  ASSERT_EQ(_http->sent().size(), 2u);
  EXPECT_EQ(_http->header(1, QStringLiteral("X-Device-Id")), QStringLiteral("D-1"));
  const QString timestamp = QString::number(_clock.now().toSecsSinceEpoch());
  EXPECT_EQ(_http->header(1, QStringLiteral("X-Device-Sig")),
            zelmor::DeviceIdentity::_sign(QStringLiteral("s"), QStringLiteral("POST/report") + timestamp));
  EXPECT_EQ(Json::parse(_http->sent()[1].request.body.toStdString()),
            Json({{"events", Json::array({stored(2)})}}));
}

}  // namespace

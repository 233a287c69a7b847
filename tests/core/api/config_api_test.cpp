/*
 * Drives ConfigApi against a scripted HTTP client and a clock moved by hand, to pin down which
 * base is tried when, which answer is taken, what is remembered and what is logged. A test scripts
 * replies per base, starts a call inside a TaskProbe, moves the clock, then reads the probe, the
 * sent requests, the stored base and the log lines. The script has to be in place before the call
 * starts, because the first attempt leaves at once; a base without a script refuses the
 * connection. The get calls let attempts overlap after a stagger, while exchange and send go
 * through the bases one after another.
 */
#include "core/api/config_api.h"

#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/platform/preferences.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::ApiAnswer;
using zelmor::AppConfig;
using zelmor::AppInfo;
using zelmor::AppLog;
using zelmor::ConfigApi;
using zelmor::HttpHeaders;
using zelmor::Preferences;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::ManualClock;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;
using Reply = FakeHttpClient::Reply;

// The compiled-in bases: an HTTPS one, then four plain ones on one port.
const QString b0 = QStringLiteral("https://localhost:47443");
const QString b1 = QStringLiteral("http://127.0.0.2:47080");
const QString b2 = QStringLiteral("http://127.0.0.3:47080");
const QString b3 = QStringLiteral("http://127.0.0.4:47080");
const QString b4 = QStringLiteral("http://127.0.0.5:47080");
// Preferences key of the base that gave the last accepted answer; tests write it to steer the
// order and read it back through remembered().
const QString lastWorking = QStringLiteral("api.lastWorking");

QString url(const QString& base, const char* path) {
  return base + QLatin1Char('/') + QString::fromLatin1(path);
}

// GoogleTest builds a new fixture for each test, so folder, clock and fake start fresh. AppConfig,
// AppInfo and ConfigApi are reached through static calls and keep their state between tests, which
// is why SetUp sets them again.
class ConfigApiTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(AppLog::isOn());
    // The expected orders rest on the compiled-in bases, so a list that an earlier test loaded
    // from a file has to be dropped first.
    AppConfig::resetForTesting();
    // Source of the "2.5" in X-App-Version and the "250" in X-App-Build that the header tests
    // expect; the last part of "2.5.0" is not sent.
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    ConfigApi::setClientForTesting(_http);
  }

  void TearDown() override {
    // Let every scripted reply and time-out run, so no attempt is left suspended.
    while (_clock.advanceToNext()) {
    }
    // Comes after the loop because a reply that arrives there can still write a log line.
    zelmor::testing::resetAppStores();
  }

  QStringList apiLines() const { return zelmor::testing::appLogLines(QStringLiteral("api")); }

  // Start times of the attempts in sending order, as read from the manual clock. They can be
  // compared with plain values such as 2500ms because that clock starts at zero.
  std::vector<std::chrono::milliseconds> sentTimes() const {
    std::vector<std::chrono::milliseconds> times;
    for (const auto& sent : _http->sent())
      times.push_back(sent.at);
    return times;
  }

  std::optional<QString> remembered() const { return Preferences::textValue(lastWorking); }

  zelmor::testing::AppTestFolder _dir;
  ManualClock _clock;
  // Shared with ConfigApi. A test that puts a new fake here must pass it to setClientForTesting
  // again, or calls would still go to the old one.
  std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
};

// --- order of the bases ---

TEST_F(ConfigApiTest, TheRememberedBaseGoesFirstOnlyWhenItMatchesExactly) {
  const QStringList fixed{b0, b1, b2, b3, b4};
  // A stored base moves to the front and the others keep their order: b2 gives b2, b0, b1, b3, b4.
  // The comparison is by exact text, so a trailing slash, an upper-case scheme or a leading blank
  // makes the stored value count for nothing, as does an address that is not in the list.
  const struct {
    std::optional<QString> stored;
    QStringList order;
  } cases[] = {
      {std::nullopt, fixed},
      {b2, {b2, b0, b1, b3, b4}},
      {b4, {b4, b0, b1, b2, b3}},
      {b0, fixed},
      {b2 + QLatin1Char('/'), fixed},
      {QStringLiteral("HTTP://127.0.0.3:47080"), fixed},
      {QStringLiteral(" ") + b2, fixed},
      {QString(), fixed},
      {QStringLiteral("http://127.0.0.9:47080"), fixed},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.stored.value_or(QStringLiteral("<none>")).toStdString());
    if (row.stored)
      Preferences::setText(lastWorking, *row.stored);
    else
      Preferences::remove(lastWorking);
    EXPECT_EQ(ConfigApi::_ordered(), row.order);
  }
}

TEST_F(ConfigApiTest, AnIgnoredStoredValueStaysUntilASuccessOverwritesIt) {
  Preferences::setText(lastWorking, b2 + QLatin1Char('/'));
  // b0 has no script and refuses, so b1 is the base whose success replaces the stored text.
  _http->script(b1, {FakeHttpClient::answer(200, "list")});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("config/list")));
  // Checked while the call is still waiting: working out the order has read the unusable value but
  // not removed it.
  EXPECT_EQ(remembered(), b2 + QLatin1Char('/'));
  // Even a reply without delay is delivered by a clock callback, so nothing completes until the
  // clock is advanced, if only by 0 ms. Attempts that follow one another without delay all run
  // within this one step.
  _clock.advance(0ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(remembered(), b1);
  EXPECT_EQ(_http->sentUrls(), (std::vector{url(b0, "config/list"), url(b1, "config/list")}));
}

// --- headers ---

TEST_F(ConfigApiTest, CommonHeadersComeInOrderAndEachAttemptEvaluatesItsExtraHeaders) {
  int evaluations = 0;
  // Returns a different X-Timestamp at each evaluation, so a header set built once and reused for
  // the second attempt would show. The lower-case x-platform checks that names are matched without
  // regard to case, and the null X-Storefront that a header without a value is still passed on.
  const ConfigApi::HeaderSource extra = [&evaluations] {
    ++evaluations;
    return HttpHeaders{{QStringLiteral("X-Timestamp"), QString::number(evaluations)},
                       {QStringLiteral("x-platform"), QStringLiteral("other")},
                       {QStringLiteral("X-Storefront"), QString()}};
  };
  _http->script(b0, {FakeHttpClient::answer(503)});
  _http->script(b1, {FakeHttpClient::answer(200)});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("app/config"), extra));
  _clock.advance(0ms);
  ASSERT_TRUE(call.done());
  ASSERT_EQ(_http->sent().size(), 2u);
  EXPECT_EQ(evaluations, 2);
  const QString token = AppConfig::accessToken();
  for (std::size_t i = 0; i < 2; ++i) {
    // The caller's x-platform takes the place of the common X-Platform: the common one is gone
    // from its spot before X-App-Build, and the caller's stands among the extra headers at the
    // end. X-Timestamp is 1 on the first attempt and 2 on the second.
    const HttpHeaders expected{
        {QStringLiteral("Authorization"), token},
        {QStringLiteral("X-App-Version"), QStringLiteral("2.5")},
        {QStringLiteral("X-App-Build"), QStringLiteral("250")},
        {QStringLiteral("X-Timestamp"), QString::number(i + 1)},
        {QStringLiteral("x-platform"), QStringLiteral("other")},
        {QStringLiteral("X-Storefront"), QString()},
    };
    EXPECT_EQ(_http->sent()[i].request.headers, expected);
    EXPECT_EQ(_http->sent()[i].request.method, zelmor::HttpRequest::Method::get);
  }
  // The token travels in the Authorization header of both attempts but must not turn up in a log
  // line.
  for (const QString& line : apiLines())
    EXPECT_FALSE(line.contains(token)) << line.toStdString();
}

TEST_F(ConfigApiTest, PostsCarryTheJsonContentTypeAndTheBodyAsJsonText) {
  _http->script(b0, {FakeHttpClient::answer(200, "{}")});
  Json body = {{"b", 1}, {"a", "ü"}};
  TaskProbe<std::optional<ApiAnswer>> call(ConfigApi::exchange(QStringLiteral("report"), body));
  _clock.advance(0ms);
  ASSERT_TRUE(call.done());
  ASSERT_EQ(_http->sent().size(), 1u);
  const zelmor::HttpRequest& request = _http->sent()[0].request;
  EXPECT_EQ(request.method, zelmor::HttpRequest::Method::post);
  EXPECT_EQ(request.body, QByteArray("{\"b\":1,\"a\":\"\xc3\xbc\"}"));
  // The limit when the caller gives none; a get attempt has 5 s instead.
  EXPECT_EQ(request.timeout, 10s);
  // Without extra headers X-Platform keeps its place among the common ones, and Content-Type
  // follows after them.
  const HttpHeaders expected{
      {QStringLiteral("Authorization"), AppConfig::accessToken()},
      {QStringLiteral("X-App-Version"), QStringLiteral("2.5")},
      {QStringLiteral("X-Platform"), QStringLiteral("windows")},
      {QStringLiteral("X-App-Build"), QStringLiteral("250")},
      {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
  };
  EXPECT_EQ(request.headers, expected);
}

// --- get ---

TEST_F(ConfigApiTest, GetStartsTheNextBaseAfterTheStaggerAndTakesTheFirst200) {
  _http->script(b0, {FakeHttpClient::hang()});
  _http->script(b1, {FakeHttpClient::answer(200, "servers", 1s)});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("config/list")));
  // b0 never answers, so b1 starts once the stagger of 2500 ms is over, not a millisecond earlier.
  // It needs 1000 ms, which puts the end of the call at 2500 + 1000 = 3500 ms, well before b0's
  // own limit at 5000 ms.
  _clock.advance(2499ms);
  EXPECT_EQ(_http->sent().size(), 1u);
  _clock.advance(1ms);
  EXPECT_EQ(sentTimes(), (std::vector{0ms, 2500ms}));
  _clock.advance(999ms);
  EXPECT_FALSE(call.done());
  _clock.advance(1ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(call.value()->value_or("null"), "servers");
  EXPECT_EQ(_clock.elapsed(), 3500ms);
  EXPECT_EQ(remembered(), b1);

  // The first base's time-out comes later, is logged and changes nothing; no base starts after the win.
  _clock.advance(10s);
  EXPECT_EQ(_http->sent().size(), 2u);
  EXPECT_EQ(remembered(), b1);
  // Lines are written when an attempt ends, not when it starts, so b1 (ended at 3500 ms) stands
  // before b0 (ended at 5000 ms). The duration counts from the attempt's own start: 1000 ms for
  // b1.
  EXPECT_EQ(apiLines(), (QStringList{QStringLiteral("GET 127.0.0.2 /config/list: 200 in 1000 ms"),
                                     QStringLiteral("GET localhost /config/list: FAILED timed out after 5000 "
                                                    "ms in 5000 ms")}));
}

TEST_F(ConfigApiTest, GetStartsTheNextBaseAtOnceAfterAStatusOtherThan200) {
  // A refused status cuts the stagger short: the 503 at 0 ms starts b1 at 0 ms, its 301 at 10 ms
  // starts b2 at 10 ms, and b2 answers 20 ms later, at 30 ms. The 301 counts as a failure here and
  // is not followed.
  _http->script(b0, {FakeHttpClient::answer(503, "busy")});
  _http->script(b1, {FakeHttpClient::answer(301, {}, 10ms)});
  _http->script(b2, {FakeHttpClient::answer(200, "ok", 20ms)});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("config/list")));
  _clock.advance(30ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(call.value()->value_or("null"), "ok");
  EXPECT_EQ(sentTimes(), (std::vector{0ms, 0ms, 10ms}));
  EXPECT_EQ(remembered(), b2);
  EXPECT_EQ(apiLines(), (QStringList{QStringLiteral("GET localhost /config/list: 503 in 0 ms"),
                                     QStringLiteral("GET 127.0.0.2 /config/list: 301 in 10 ms"),
                                     QStringLiteral("GET 127.0.0.3 /config/list: 200 in 20 ms")}));
}

TEST_F(ConfigApiTest, AnAnswerAfterTheWinIsLoggedLateAndNotRemembered) {
  // b1 starts at 2500 ms and wins at 2600 ms, while b0 is still under way and brings its 200 at
  // 3000 ms. That answer comes from the base listed first, yet it must not replace b1 as the
  // remembered one.
  _http->script(b0, {FakeHttpClient::answer(200, "slow", 3s)});
  _http->script(b1, {FakeHttpClient::answer(200, "quick", 100ms)});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("config/list")));
  _clock.advance(2600ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(call.value()->value_or("null"), "quick");
  _clock.advance(1s);
  EXPECT_EQ(remembered(), b1);
  EXPECT_EQ(apiLines(), (QStringList{QStringLiteral("GET 127.0.0.2 /config/list: 200 in 100 ms"),
                                     QStringLiteral("GET localhost /config/list: 200 (late) in 3000 ms")}));
}

TEST_F(ConfigApiTest, GetWhereEveryBaseFailsEndsWithNullAndOneLinePerBase) {
  // With no script at all, the five bases refuse in turn, and each refusal starts the next base at
  // the same instant.
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("config/list")));
  _clock.advance(0ms);
  ASSERT_TRUE(call.done());
  // The outer value is the probe's and says that the call has finished; the inner one is the
  // call's own result, which is null here.
  EXPECT_EQ(*call.value(), std::nullopt);
  EXPECT_EQ(sentTimes(), (std::vector{0ms, 0ms, 0ms, 0ms, 0ms}));
  EXPECT_EQ(apiLines(), (QStringList{
                            QStringLiteral("GET localhost /config/list: FAILED Connection refused in 0 ms"),
                            QStringLiteral("GET 127.0.0.2 /config/list: FAILED Connection refused in 0 ms"),
                            QStringLiteral("GET 127.0.0.3 /config/list: FAILED Connection refused in 0 ms"),
                            QStringLiteral("GET 127.0.0.4 /config/list: FAILED Connection refused in 0 ms"),
                            QStringLiteral("GET 127.0.0.5 /config/list: FAILED Connection refused in 0 ms"),
                            QStringLiteral("GET config/list: NO ADDRESS ANSWERED (5 tried)"),
                        }));
  EXPECT_EQ(remembered(), std::nullopt);
}

TEST_F(ConfigApiTest, GetWhereEveryBaseHangsEndsWhenTheLastStartedOneTimesOut) {
  for (const QString& base : {b0, b1, b2, b3, b4})
    _http->script(base, {FakeHttpClient::hang()});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("config/list")));
  // The bases start 2500 ms apart, the fifth at 10000 ms, and its 5 s limit ends the call at 15000
  // ms. At 5000 ms b0 times out just as the stagger is due, and that moment starts one base, not
  // two.
  _clock.advance(14'999ms);
  EXPECT_FALSE(call.done());
  _clock.advance(1ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(*call.value(), std::nullopt);
  EXPECT_EQ(sentTimes(), (std::vector{0ms, 2500ms, 5000ms, 7500ms, 10'000ms}));
  for (const auto& sent : _http->sent())
    EXPECT_EQ(sent.request.timeout, 5s);
  // Five time-out lines and the closing summary.
  EXPECT_EQ(apiLines().size(), 6);
  EXPECT_EQ(apiLines().last(), QStringLiteral("GET config/list: NO ADDRESS ANSWERED (5 tried)"));
}

TEST_F(ConfigApiTest, LogLinesCutThePathAtTheFirstQuestionMark) {
  // Two question marks in the path tell a cut at the first one from a cut at the last. The request
  // itself keeps the full text; just the log loses the query.
  _http->script(b0, {FakeHttpClient::answer(404)});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("flags/de.png?v=2?x=1")));
  _clock.advance(0ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(_http->sent()[0].request.url, url(b0, "flags/de.png?v=2?x=1"));
  const QStringList lines = apiLines();
  // One line for the 404, four for the unscripted bases that refuse, and the summary, whose path
  // is cut in the same way.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines.first(), QStringLiteral("GET localhost /flags/de.png: 404 in 0 ms"));
  EXPECT_EQ(lines.last(), QStringLiteral("GET flags/de.png: NO ADDRESS ANSWERED (5 tried)"));
}

TEST_F(ConfigApiTest, TheLogLineNamesTheHostOrTheWholeBaseWhenItIsNoUrl) {
  // Scheme and port are left out of the line. "not a base" yields no host, so its whole text is
  // printed, which keeps the line traceable to the setting.
  const struct {
    QString base;
    const char* line;
  } cases[] = {
      {QStringLiteral("https://api.zelmor.example:8443"), "POST api.zelmor.example /device: 201 in 12 ms"},
      {QStringLiteral("http://127.0.0.2:47080"), "POST 127.0.0.2 /device: 201 in 12 ms"},
      {QStringLiteral("not a base"), "POST not a base /device: 201 in 12 ms"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(ConfigApi::_logLine(QStringLiteral("POST"), row.base, QStringLiteral("device?x"),
                                  QStringLiteral("201"), 12ms),
              QString::fromUtf8(row.line));
}

// --- getJson ---

TEST_F(ConfigApiTest, GetJsonMovesOnAtOnceFromA200ThatIsNoJsonObjectAndDoesNotRememberIt) {
  // The 200 from b0 carries HTML, so getJson treats it as a failed attempt: b1 starts at 0 ms
  // instead of after the stagger, and b1 is the one remembered.
  _http->script(b0, {FakeHttpClient::answer(200, "<html>blocked</html>")});
  _http->script(b1, {FakeHttpClient::answer(200, "{\"z\":1,\"a\":[true]}", 40ms)});
  TaskProbe<std::optional<Json>> call(ConfigApi::getJson(QStringLiteral("app/config")));
  _clock.advance(40ms);
  ASSERT_TRUE(call.done());
  ASSERT_TRUE(call.value()->has_value());
  // The keys come back in the order received, "z" before "a".
  EXPECT_EQ((*call.value())->dump(), R"({"z":1,"a":[true]})");
  EXPECT_EQ(sentTimes(), (std::vector{0ms, 0ms}));
  EXPECT_EQ(remembered(), b1);
  // The log shows the HTTP status alone, so an answer refused for its body still reads as a plain
  // 200.
  EXPECT_EQ(apiLines(), (QStringList{QStringLiteral("GET localhost /app/config: 200 in 0 ms"),
                                     QStringLiteral("GET 127.0.0.2 /app/config: 200 in 40 ms")}));
}

TEST_F(ConfigApiTest, GetJsonAcceptsOnlyStrictUtf8JsonObjectsNestedNoDeeperThan64) {
  // The outer object counts as the first level, hence depth - 1 arrays inside it: nested(64) is
  // one object around 63 arrays and is the deepest text accepted.
  const auto nested = [](int depth) {
    return "{\"a\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
  };
  const struct {
    QByteArray body;
    bool accepted;
  } cases[] = {
      {R"({"a":"b"})", true},
      {"{}", true},
      {"[1,2]", false},
      {"\"text\"", false},
      {"", false},
      {"{\"a\":", false},
      {"{\"a\":\"\xc3\x28\"}", false},      // a malformed sequence inside a text
      {"{\"a\":\"\xed\xa0\x80\"}", false},  // an encoded surrogate
      {"{\"a\":\"\xc0\xaf\"}", false},      // an overlong form
      {"{\"a\":\"\xf0\x9f\x87\xa9\"}", true},
      {nested(64), true},
      {nested(65), false},
      {nested(100'000), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.body.left(80).toStdString());
    EXPECT_EQ(ConfigApi::answerObject(row.body).has_value(), row.accepted);
  }
}

TEST_F(ConfigApiTest, EachPathHasTheBodyBoundOfItsKind) {
  // One reply is enough for the six calls, since the last reply of a script repeats. "{}" suits
  // them all, as getJson needs an object.
  _http->script(b0, {Reply{0ms, 200, "{}", {}}});
  TaskProbe<std::optional<QByteArray>> list(ConfigApi::get(QStringLiteral("config/list")));
  TaskProbe<std::optional<Json>> config(ConfigApi::getJson(QStringLiteral("app/config?lang=de")));
  TaskProbe<std::optional<Json>> connection(ConfigApi::getJson(QStringLiteral("connection")));
  TaskProbe<std::optional<QByteArray>> flag(
      ConfigApi::get(QStringLiteral("flags/br.png"), {}, {}, ConfigApi::imageBodyLimit));
  TaskProbe<std::optional<QByteArray>> device(ConfigApi::send(QStringLiteral("device"), Json::object()));
  TaskProbe<std::optional<ApiAnswer>> report(ConfigApi::exchange(QStringLiteral("report"), Json::object()));
  // Read before the clock moves: each call has sent exactly its first attempt by now, so the
  // bounds stand in the order of the calls above.
  std::vector<qint64> bounds;
  for (const auto& sent : _http->sent())
    bounds.push_back(sent.request.maxBodyBytes);
  // In order: 8 MiB for config/list and for app/config, where the query makes no difference, 256
  // KiB for connection, the 1 MiB passed in for the image, and 256 KiB for both posts.
  EXPECT_EQ(bounds, (std::vector<qint64>{8 << 20, 8 << 20, 256 << 10, 1 << 20, 256 << 10, 256 << 10}));
  while (_clock.advanceToNext()) {  // the probes watch the calls to their end
  }
  EXPECT_TRUE(list.done() && config.done() && connection.done() && flag.done() && device.done() &&
              report.done());
}

TEST_F(ConfigApiTest, PlainGetTakesAny200) {
  // A body that getJson would refuse; get looks at the status alone, takes it and remembers b0.
  _http->script(b0, {FakeHttpClient::answer(200, "<html>not json</html>")});
  TaskProbe<std::optional<QByteArray>> call(ConfigApi::get(QStringLiteral("config/list")));
  _clock.advance(0ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(call.value()->value_or("null"), "<html>not json</html>");
  EXPECT_EQ(remembered(), b0);
}

// --- exchange ---

TEST_F(ConfigApiTest, ExchangeReturnsTheFirstRealAnswer) {
  // An answer ends the call, even one that reports an error: a 200, a 400, a 409, or a 404 whose
  // JSON object holds "error". With moveOnFrom404 that last kind is passed over too, but the 409
  // is not. A 5xx, a failed connection and a 404 without "error" go on to the next base. A body
  // that is not a JSON object, such as "[1]", is handed over as {} with its status kept.
  const struct {
    const char* name;
    std::vector<Reply> first;
    bool moveOnFrom404;
    std::optional<int> status;  // nullopt: the call gives null
    const char* answer;
    std::size_t attempts;
    // The base that gave the answer is remembered whatever the status, so b0 is stored after a 400
    // or a 404 that was taken.
    std::optional<QString> remembered;
  } cases[] = {
      {"404 with error is an answer",
       {FakeHttpClient::answer(404, R"({"error":"unknown device"})")},
       false,
       404,
       R"({"error":"unknown device"})",
       1,
       b0},
      {"404 with error moves on when asked",
       {FakeHttpClient::answer(404, R"({"error":"x"})")},
       true,
       200,
       R"({"ok":true})",
       2,
       b1},
      {"404 without error moves on",
       {FakeHttpClient::answer(404, "<html>Not Found</html>")},
       false,
       200,
       R"({"ok":true})",
       2,
       b1},
      {"404 with an object lacking error moves on",
       {FakeHttpClient::answer(404, R"({"message":"x"})")},
       false,
       200,
       R"({"ok":true})",
       2,
       b1},
      {"400 with a non-JSON body", {FakeHttpClient::answer(400, "Bad Request")}, false, 400, "{}", 1, b0},
      {"409 with an object",
       {FakeHttpClient::answer(409, R"({"error":"taken"})")},
       true,
       409,
       R"({"error":"taken"})",
       1,
       b0},
      {"200 with an array", {FakeHttpClient::answer(200, "[1]")}, false, 200, "{}", 1, b0},
      {"5xx moves on",
       {FakeHttpClient::answer(502, R"({"error":"x"})")},
       false,
       200,
       R"({"ok":true})",
       2,
       b1},
      {"a failure moves on",
       {FakeHttpClient::failure(QStringLiteral("Host unreachable"))},
       false,
       200,
       R"({"ok":true})",
       2,
       b1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Rows must not affect each other. If b1 stayed remembered from the second row, the third
    // would start there and need one attempt instead of two. The new fake brings the count of sent
    // requests back to zero.
    Preferences::remove(lastWorking);
    _http = std::make_shared<FakeHttpClient>();
    ConfigApi::setClientForTesting(_http);
    _http->script(b0, row.first);
    // Whenever b0 is passed over, b1 settles the call at once, so two attempts mean exactly one
    // move.
    _http->script(b1, {FakeHttpClient::answer(200, R"({"ok":true})")});
    TaskProbe<std::optional<ApiAnswer>> call(
        ConfigApi::exchange(QStringLiteral("device/awg"), Json{{"publicKey", "k"}}, {}, row.moveOnFrom404));
    _clock.advance(0ms);
    ASSERT_TRUE(call.done());
    const std::optional<ApiAnswer>& result = *call.value();
    ASSERT_EQ(result.has_value(), row.status.has_value());
    if (result) {
      EXPECT_EQ(result->status, *row.status);
      EXPECT_EQ(result->answer.dump(), row.answer);
    }
    EXPECT_EQ(_http->sent().size(), row.attempts);
    EXPECT_EQ(remembered(), row.remembered);
  }
}

TEST_F(ConfigApiTest, ExchangeTriesEveryBaseInTurnAndGivesNullWhenNoneAnswers) {
  // Puts b3 in front, and since b3 hangs, the other four wait behind it.
  Preferences::setText(lastWorking, b3);
  for (const QString& base : {b0, b1, b2, b4})
    _http->script(base, {FakeHttpClient::answer(500)});
  _http->script(b3, {FakeHttpClient::hang()});
  int signatures = 0;
  TaskProbe<std::optional<ApiAnswer>> call(
      ConfigApi::exchange(QStringLiteral("report"), Json::object(), [&signatures] {
        ++signatures;
        return HttpHeaders{{QStringLiteral("X-Device-Sig"), QString::number(signatures)}};
      }));
  // exchange has no stagger: until b3's limit of 10 s is reached a single request has gone out.
  // The other four then follow at 10000 ms, each started by the 500 before it.
  _clock.advance(9999ms);
  EXPECT_EQ(_http->sent().size(), 1u);
  _clock.advance(1ms);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(*call.value(), std::nullopt);
  EXPECT_EQ(_http->sentUrls(), (std::vector{url(b3, "report"), url(b0, "report"), url(b1, "report"),
                                            url(b2, "report"), url(b4, "report")}));
  // One evaluation per attempt, so the fifth request (index 4) carries "5"; a signature is not
  // reused for the next base.
  EXPECT_EQ(signatures, 5);
  EXPECT_EQ(_http->header(4, QStringLiteral("X-Device-Sig")), QStringLiteral("5"));
  // A failed call leaves the stored base alone, even though that very base timed out.
  EXPECT_EQ(remembered(), b3);
  EXPECT_EQ(apiLines().first(),
            QStringLiteral("POST 127.0.0.4 /report: FAILED timed out after 10000 ms in 10000 ms"));
  // The last attempt's line ends the log; exchange adds no summary as get does.
  EXPECT_EQ(apiLines().last(), QStringLiteral("POST 127.0.0.5 /report: 500 in 0 ms"));
}

// --- send ---

TEST_F(ConfigApiTest, SendNeedsA2xxAndStopsAtAnyOtherClientError) {
  // Just a 2xx is taken here. A 404 or a 5xx moves on to the next base, while a 400, a 401 or a
  // redirect ends the call with null after that attempt. Unlike exchange, send does not remember a
  // base for such a refusal.
  const struct {
    const char* name;
    std::vector<Reply> replies;  // the same script on every base
    // nullopt means that the call gives null. The 204 row differs: it yields a body value, so the
    // caller can tell success from failure.
    std::optional<QByteArray> body;
    std::size_t attempts;
    std::optional<QString> remembered;
  } cases[] = {
      {"401 ends the call", {FakeHttpClient::answer(401, "no")}, std::nullopt, 1, std::nullopt},
      {"400 ends the call", {FakeHttpClient::answer(400, "{}")}, std::nullopt, 1, std::nullopt},
      {"a redirect ends the call", {FakeHttpClient::answer(302)}, std::nullopt, 1, std::nullopt},
      {"404 everywhere", {FakeHttpClient::answer(404)}, std::nullopt, 5, std::nullopt},
      {"5xx everywhere", {FakeHttpClient::answer(503)}, std::nullopt, 5, std::nullopt},
      {"201 is taken", {FakeHttpClient::answer(201, "created")}, "created", 1, b0},
      {"204 is taken", {FakeHttpClient::answer(204)}, "", 1, b0},
      {"503 then 200",
       {FakeHttpClient::answer(503), FakeHttpClient::answer(200, "{\"id\":1}")},
       "{\"id\":1}",
       2,
       b1},
      {"404 then 401",
       {FakeHttpClient::answer(404), FakeHttpClient::answer(401)},
       std::nullopt,
       2,
       std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Preferences::remove(lastWorking);
    _http = std::make_shared<FakeHttpClient>();
    ConfigApi::setClientForTesting(_http);
    // One script shared by all bases, so "then" rows step from one base to the next.
    for (const QString& base : {b0, b1, b2, b3, b4})
      _http->script(base, {row.replies.back()});
    // Replaces what the loop gave b0. In "503 then 200" b0 gets the 503 and b1 to b4 get the 200,
    // so the call ends at b1 after two attempts; with a single reply front and back are the same.
    _http->script(b0, {row.replies.front()});
    TaskProbe<std::optional<QByteArray>> call(ConfigApi::send(QStringLiteral("support"), Json{{"a", 1}}));
    _clock.advance(0ms);
    ASSERT_TRUE(call.done());
    EXPECT_EQ(*call.value(), row.body);
    EXPECT_EQ(_http->sent().size(), row.attempts);
    EXPECT_EQ(remembered(), row.remembered);
  }
}

TEST_F(ConfigApiTest, SendBoundsEachAttemptByTheGivenTimeOut) {
  _http->script(b0, {FakeHttpClient::hang()});
  _http->script(b1, {FakeHttpClient::answer(200, "registered", 2s)});
  // The limit holds per attempt, not for the whole call: b0 uses up its 3000 ms, b1 starts then
  // and answers after 2000 ms, so the call succeeds at 5000 ms.
  TaskProbe<std::optional<QByteArray>> call(
      ConfigApi::send(QStringLiteral("device"), Json::object(), {}, std::chrono::milliseconds(3s)));
  _clock.advance(5s);
  ASSERT_TRUE(call.done());
  EXPECT_EQ(call.value()->value_or("null"), "registered");
  EXPECT_EQ(sentTimes(), (std::vector{0ms, 3000ms}));
  EXPECT_EQ(remembered(), b1);
  EXPECT_EQ(apiLines(),
            (QStringList{QStringLiteral("POST localhost /device: FAILED timed out after 3000 ms in 3000 ms"),
                         QStringLiteral("POST 127.0.0.2 /device: 200 in 2000 ms")}));
}

}  // namespace

// --- where an accepted answer came from ---

TEST_F(ConfigApiTest, GetSecurableTellsWhetherTheAcceptedBaseWasHttps) {
  using zelmor::ApiObject;
  // The HTTPS base wins.
  _http->script(b0, {FakeHttpClient::answer(200, R"({"via":"tls"})")});
  // overHttps describes the base whose answer was accepted, not the first one tried; the second
  // half below shows the difference.
  TaskProbe<std::optional<ApiObject>> overTls(ConfigApi::getSecurable(QStringLiteral("app/config")));
  _clock.advance(1ms);
  ASSERT_TRUE(overTls.done() && overTls.value()->has_value());
  EXPECT_TRUE((*overTls.value())->overHttps);
  EXPECT_EQ((*overTls.value())->object.dump(), R"({"via":"tls"})");

  // The HTTPS base refuses, a plain one answers.
  _http->script(b0, {FakeHttpClient::answer(503)});
  _http->script(b1, {FakeHttpClient::answer(200, R"({"via":"plain"})")});
  // b0 is remembered from the first half and is first in the list anyway, so it is asked again;
  // its 503 sends the call on to b1.
  TaskProbe<std::optional<ApiObject>> plain(ConfigApi::getSecurable(QStringLiteral("app/config")));
  _clock.advance(1ms);
  ASSERT_TRUE(plain.done() && plain.value()->has_value());
  EXPECT_FALSE((*plain.value())->overHttps);
}

TEST_F(ConfigApiTest, HttpsOnlyTriesNoPlainBaseEvenWhenOneWorkedLast) {
  using zelmor::ApiObject;
  // The strongest case against the flag: a plain base is remembered, and the plain ones would all
  // answer 200. The call must still end in null after asking b0 alone.
  Preferences::setText(lastWorking, b2);
  for (const QString& base : {b1, b2, b3, b4})
    _http->script(base, {FakeHttpClient::answer(200, "{}")});
  _http->script(b0, {FakeHttpClient::answer(503)});
  TaskProbe<std::optional<ApiObject>> refused(
      ConfigApi::getSecurable(QStringLiteral("app/config"), {}, /*httpsOnly=*/true));
  // Steps from timer to timer until the call ends. It also stops when no timer is left, so a call
  // that never finishes fails the assertion below instead of looping forever.
  while (!refused.done() && _clock.advanceToNext()) {
  }
  ASSERT_TRUE(refused.done());
  EXPECT_FALSE(refused.value()->has_value());
  EXPECT_EQ(_http->sentUrls(), std::vector<QString>{url(b0, "app/config")});

  // A base spelt "HTTPS://" does not count as one.
  QFile config(_dir.filePath(QStringLiteral("bases.conf")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("api.bases = HTTPS://localhost:47443, http://127.0.0.2:47080\n");
  config.close();
  // From here the list holds just the two bases of the file. The plain one is still scripted with
  // a 200, so a call that fell back to it would succeed and be noticed.
  AppConfig::resetForTesting();
  AppConfig::load(config.fileName());
  TaskProbe<std::optional<ApiObject>> none(
      ConfigApi::getSecurable(QStringLiteral("app/config"), {}, /*httpsOnly=*/true));
  while (!none.done() && _clock.advanceToNext()) {
  }
  ASSERT_TRUE(none.done());
  EXPECT_FALSE(none.value()->has_value());
  // The one request is b0's from the first half; with no base that counts as HTTPS the second call
  // ends in null without sending anything.
  EXPECT_EQ(_http->sent().size(), 1u);
}

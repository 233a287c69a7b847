/*
 * Runs the analytics uploader against a scripted HTTP client and a hand-driven clock, so batching,
 * retries and time limits can be checked to the millisecond without real waiting. A test scripts
 * the sink's replies and often seeds the stored queue, then builds an uploader, starts it, adds
 * events and moves the clock. Results are read from three places: the uploader's in-memory queue,
 * the copy kept in preferences, and the bodies of the requests sent. Replies and a seeded queue
 * must be in place before `start`, which loads the stored events and sends what is waiting.
 * Teardown closes the uploader and runs the clock dry before the stores are reset.
 */
#include "core/analytics/desktop_amplitude.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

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

using zelmor::AppInfo;
using zelmor::DesktopAmplitude;
using zelmor::Preferences;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::ManualClock;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The host is given to the uploader without a scheme; `sink` adds it, both for scripting replies
// and for checking the request URL.
const QString host = QStringLiteral("analytics.test:8443");
const QString sink = QStringLiteral("https://") + host;
const QString apiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// Must match the preference name the uploader reads and writes, since the tests seed and inspect
// its stored queue through this key.
const QString queueKey = QStringLiteral("analytics.desktopQueue");
const QString userId = QStringLiteral("6B29FC40-CA47-4067-B31D-00DD010662DA");
const QDateTime start(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);

class DesktopAmplitudeTest : public ::testing::Test {
protected:
  // The default reply is a 200. Tests that need another answer script the sink again before they
  // build the uploader.
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(zelmor::AppLog::isOn());
    // Events are expected to report this version in its short form, "2.5".
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    _http->script(sink, {FakeHttpClient::answer(200, "{}")});
  }

  // The order matters: `close` is called while the uploader still exists, and the clock then moves
  // by the longest time it may take, so even a hanging request cannot hold it up.
  void TearDown() override {
    if (_uploader) {
      TaskProbe<> closing(_uploader->close());
      _clock.advance(DesktopAmplitude::closeWait);
    }
    _uploader.reset();
    // Runs whatever is still scheduled, such as a pending reply or timeout, so that nothing wakes
    // up after the stores have been reset.
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
  }

  // Passing `std::nullopt` builds an uploader without a user id. A second call replaces the
  // fixture's uploader without closing it, so references returned earlier must not be used
  // afterwards. The client is taken from `_http` at this moment, so a new one has to be assigned
  // first.
  DesktopAmplitude& make(std::optional<QString> id = userId) {
    _uploader = std::make_shared<DesktopAmplitude>(apiKey, host, std::move(id), _http);
    return *_uploader;
  }

  // Writes the preference directly, as if an earlier run had left events behind, and replaces what
  // was there. `n` numbers the events, so order can be checked after loading: `storeQueue(248)`
  // gives 0 to 247.
  void storeQueue(int count, int from = 0) {
    Json events = Json::array();
    for (int i = from; i < from + count; ++i)
      events.push_back({{"event_type", "stored"}, {"n", i}, {"insert_id", "s-" + std::to_string(i)}});
    Preferences::setText(queueKey, QString::fromStdString(events.dump()));
  }

  // The events of every request to the sink, in order.
  std::vector<Json> batches() const {
    std::vector<Json> list;
    for (const FakeHttpClient::Sent& sent : _http->sent())
      list.push_back(Json::parse(sent.request.body.toStdString())["events"]);
    return list;
  }

  std::vector<std::size_t> batchSizes() const {
    std::vector<std::size_t> sizes;
    for (const Json& batch : batches())
      sizes.push_back(batch.size());
    return sizes;
  }

  // `std::nullopt` means the preference is absent, which differs from a stored empty array. Text
  // that is not valid JSON makes the parse throw, so a test that seeds broken text must let the
  // uploader overwrite it before calling this.
  std::optional<Json> storedQueue() const {
    const std::optional<QString> text = Preferences::textValue(queueKey);
    if (!text) return std::nullopt;
    return Json::parse(text->toStdString());
  }

  // Members are destroyed in reverse order, so the uploader's pointer goes before the client, the
  // clock and the folder it depends on.
  zelmor::testing::AppTestFolder _dir;
  ManualClock _clock{start};
  std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<DesktopAmplitude> _uploader;
};

TEST_F(DesktopAmplitudeTest, EventsCarryTheDeviceSessionAndPlatformFieldsInOrder) {
  const struct {
    const char* name;
    std::optional<QString> id;
  } cases[] = {{"with an id", userId}, {"without one", std::nullopt}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    DesktopAmplitude& uploader = make(row.id);
    // The clock is not reset between rows: the first row's session begins at `start`, the second's
    // 1500 ms later.
    const qint64 session = start.toMSecsSinceEpoch() + _clock.elapsed().count();
    EXPECT_EQ(uploader.sessionId(), session);
    _clock.advance(1500ms);
    uploader.track(QStringLiteral("vpn_connected"), {{"server", "Berlin"}});
    uploader.identify({{"split_on", "true"}});
    ASSERT_EQ(uploader.queue().size(), 2u);

    const Json& tracked = uploader.queue()[0];
    // `ordered_json` keeps insertion order, so collecting the keys checks the order in which they
    // were written and not just their presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : tracked.items())
      keys.push_back(key);
    std::vector<std::string> expected{"event_type", "event_properties", "user_id",    "device_id",
                                      "time",       "session_id",       "insert_id",  "app_version",
                                      "platform",   "os_name",          "os_version", "language"};
    // Without an id the `user_id` field, third in the list, is left out entirely instead of being
    // sent empty.
    if (!row.id) expected.erase(expected.begin() + 2);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(tracked["event_type"], "vpn_connected");
    EXPECT_EQ(tracked["event_properties"], Json({{"server", "Berlin"}}));
    if (row.id) {
      EXPECT_EQ(tracked["user_id"], userId.toStdString());
    }
    // The device id repeats the user id when there is one; otherwise it is built from the
    // session's start time.
    EXPECT_EQ(tracked["device_id"], row.id ? userId.toStdString() : "windows-" + std::to_string(session));
    EXPECT_EQ(tracked["time"], session + 1500);
    EXPECT_EQ(tracked["session_id"], session);
    const QString insertId = QString::fromStdString(tracked["insert_id"].get<std::string>());
    // An insert id is the event time in microseconds, a dash and a random number below 2^30. The
    // random part is what separates two events created in the same millisecond, as the `$identify`
    // event below is.
    EXPECT_TRUE(insertId.startsWith(QString::number((session + 1500) * 1000) + QLatin1Char('-')))
        << insertId.toStdString();
    const qint64 random = insertId.section(QLatin1Char('-'), 1).toLongLong();
    EXPECT_GE(random, 0);
    EXPECT_LT(random, 1 << 30);
    EXPECT_EQ(tracked["app_version"], "2.5");
    EXPECT_EQ(tracked["platform"], "Windows");
    EXPECT_EQ(tracked["os_name"], "Windows");
    EXPECT_EQ(tracked["os_version"], QSysInfo::prettyProductName().toStdString());
    EXPECT_EQ(tracked["language"], AppInfo::language().toStdString());

    const Json& identify = uploader.queue()[1];
    EXPECT_EQ(identify.begin().key(), "event_type");
    EXPECT_EQ(identify["event_type"], "$identify");
    EXPECT_EQ(identify["user_properties"], Json({{"$set", {{"split_on", "true"}}}}));
    EXPECT_FALSE(identify.contains("event_properties"));
    EXPECT_NE(identify["insert_id"], tracked["insert_id"]);
  }
}

TEST_F(DesktopAmplitudeTest, TheQueueHoldsAThousandAndIsSavedOnEveryAddOnceStarted) {
  // With no answer arriving, no event leaves the queue through a successful upload, so its size
  // changes by adding and trimming alone.
  _http->script(sink, {FakeHttpClient::hang()});
  DesktopAmplitude& uploader = make();
  uploader.track(QStringLiteral("before_start"), Json::object());
  EXPECT_FALSE(storedQueue().has_value());  // the store is not open before `start`
  // Seeding after construction still works because the stored events are read in `start`. The 999
  // join the one already queued to fill the limit exactly.
  storeQueue(999);
  uploader.start();
  ASSERT_EQ(uploader.queue().size(), 1000u);
  EXPECT_EQ(uploader.queue().front()["event_type"], "before_start");
  uploader.track(QStringLiteral("e"), {{"n", 1000}});  // the 1,001st removes the oldest
  ASSERT_EQ(uploader.queue().size(), 1000u);
  // `before_start` was at the front and is the one dropped, which leaves the first stored event,
  // `n` 0, as the oldest.
  EXPECT_EQ(uploader.queue().front()["n"], 0);
  EXPECT_EQ(uploader.queue().back()["event_properties"]["n"], 1000);
  ASSERT_TRUE(storedQueue().has_value());
  EXPECT_EQ(storedQueue()->size(), 1000u);
  EXPECT_EQ(storedQueue()->front(), uploader.queue().front());
  EXPECT_EQ(storedQueue()->back(), uploader.queue().back());
}

TEST_F(DesktopAmplitudeTest, TheTwentiethEventStartsAFlush) {
  DesktopAmplitude& uploader = make();
  uploader.start();
  for (int i = 0; i < 19; ++i)
    uploader.track(QStringLiteral("e"), Json::object());
  // A step of zero lets work that is already due run without time passing, so the 30-second timer
  // cannot be the cause of a request here.
  _clock.advance(0ms);
  EXPECT_TRUE(_http->sent().empty());
  uploader.track(QStringLiteral("e"), Json::object());
  _clock.advance(0ms);
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{20}));
  EXPECT_TRUE(uploader.queue().empty());
  EXPECT_FALSE(storedQueue().has_value());  // removed when empty
}

TEST_F(DesktopAmplitudeTest, AStoredQueueIsSentFirstInBatchesOfAHundred) {
  // 248 stored events, one queued before `start` and one after make 250, enough for two full
  // batches and a partial one.
  storeQueue(248);
  DesktopAmplitude& uploader = make();
  uploader.track(QStringLiteral("queued_before_start"), Json::object());
  uploader.start();
  uploader.track(QStringLiteral("new"), Json::object());
  _clock.advance(0ms);
  // 250 events in one flush when every answer is 200.
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{100, 100, 50}));
  const std::vector<Json> sent = batches();
  EXPECT_EQ(sent[0][0]["event_type"], "queued_before_start");
  EXPECT_EQ(sent[0][1]["n"], 0);  // then the previous run's events, oldest first
  // The early event takes position 0, so stored event `n` sits at position `n` + 1. Number 247 is
  // therefore at 248, which is index 48 of the third batch, and `new` follows at 49.
  EXPECT_EQ(sent[2][48]["n"], 247);
  EXPECT_EQ(sent[2][49]["event_type"], "new");
  EXPECT_FALSE(storedQueue().has_value());

  // The request itself.
  const zelmor::HttpRequest& request = _http->sent()[0].request;
  EXPECT_EQ(request.method, zelmor::HttpRequest::Method::post);
  EXPECT_EQ(request.url, sink + QStringLiteral("/2/httpapi"));
  EXPECT_EQ(_http->header(0, QStringLiteral("Content-Type")),
            QStringLiteral("application/json; charset=utf-8"));
  EXPECT_EQ(request.timeout, DesktopAmplitude::exchangeTimeout);
  const Json body = Json::parse(request.body.toStdString());
  EXPECT_EQ(body.begin().key(), "api_key");
  EXPECT_EQ(body["api_key"], apiKey.toStdString());
  EXPECT_EQ(body.size(), 2u);
}

TEST_F(DesktopAmplitudeTest, AStoredQueueThatIsNotAnArrayOfObjectsIsLeftOut) {
  // The first text holds one valid object beside a number: a single bad element discards the whole
  // array. The others are an object instead of an array, cut-off JSON and a bare string.
  for (const char* text :
       {"[{\"event_type\":\"a\"},7]", "{\"event_type\":\"a\"}", "[{\"event_type\":", "\"x\""}) {
    SCOPED_TRACE(text);
    Preferences::setText(queueKey, QString::fromLatin1(text));
    DesktopAmplitude& uploader = make();
    uploader.start();
    EXPECT_TRUE(uploader.queue().empty());
    uploader.track(QStringLiteral("e"), Json::object());
    EXPECT_EQ(storedQueue()->size(), 1u);  // the next save overwrites it
  }
}

TEST_F(DesktopAmplitudeTest, AnswersOtherThan200And400KeepTheBatchAndEndTheFlush) {
  const struct {
    const char* name;
    FakeHttpClient::Reply reply;
    // `removed` tells whether the batch leaves the queue after the reply. That holds for 400 as
    // well as 200, since a refused batch is dropped so that later events can go out.
    bool removed;
    QString line;
    // Only the silent host needs time to pass, because its failure comes from the exchange
    // timeout.
    std::chrono::milliseconds wait = 0ms;
  } cases[] = {
      {"200", FakeHttpClient::answer(200, "{}"), true, {}},
      {"400", FakeHttpClient::answer(400, "{\"error\":\"invalid\"}"), true,
       QStringLiteral("[Analytics] batch refused (400), dropped")},
      {"503", FakeHttpClient::answer(503), false, QStringLiteral("[Analytics] upload: HTTP 503")},
      {"413", FakeHttpClient::answer(413), false, QStringLiteral("[Analytics] upload: HTTP 413")},
      {"refused", FakeHttpClient::failure(QStringLiteral("Connection refused")), false,
       QStringLiteral("[Analytics] upload: Connection refused")},
      {"a silent host", FakeHttpClient::hang(), false,
       QStringLiteral("[Analytics] upload: timed out after 35000 ms"), DesktopAmplitude::exchangeTimeout},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh client per row makes the request count start at zero. `storeQueue` likewise
    // overwrites the 150 events that a failing row leaves in preferences.
    _http = std::make_shared<FakeHttpClient>();
    _http->script(sink, {row.reply});
    storeQueue(150);
    DesktopAmplitude& uploader = make();
    uploader.start();
    _clock.advance(row.wait);  // the 30-second flush meanwhile finds this one running
    // One batch when it stays, both when they go.
    EXPECT_EQ(batchSizes(),
              row.removed ? (std::vector<std::size_t>{100, 50}) : (std::vector<std::size_t>{100}));
    EXPECT_EQ(uploader.queue().size(), row.removed ? 0u : 150u);
    EXPECT_EQ(storedQueue().has_value(), !row.removed);
    const QStringList lines = zelmor::testing::appLogLines(QStringLiteral("print"));
    if (!row.line.isEmpty()) {
      EXPECT_TRUE(lines.contains(row.line)) << lines.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(apiKey));
    // Each row shuts its uploader down completely, so no timer or late save from it can reach the
    // next row's queue.
    TaskProbe<> closing(uploader.close());
    _clock.advance(DesktopAmplitude::closeWait);
    _uploader.reset();
    while (_clock.advanceToNext()) {
    }
  }
  // The check inside the loop covers the lines returned for `print`; this one reads the whole log
  // file.
  QFile log(zelmor::AppLog::path());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_FALSE(log.readAll().contains(apiKey.toUtf8()));  // the key is never logged
}

TEST_F(DesktopAmplitudeTest, TheThirtySecondTimerRetriesFromStartToClose) {
  _http->script(sink, {FakeHttpClient::answer(503), FakeHttpClient::answer(200, "{}")});
  storeQueue(5);
  DesktopAmplitude& uploader = make();
  uploader.start();
  // The flush made by `start` has already received the 503. One second before the timer is due,
  // the five events are still queued and no second attempt has been made.
  _clock.advance(29s);
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{5}));
  EXPECT_EQ(uploader.queue().size(), 5u);
  _clock.advance(1s);
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{5, 5}));
  EXPECT_TRUE(uploader.queue().empty());

  uploader.track(QStringLiteral("e"), Json::object());
  // A single event is far below the twenty that start a flush, so the timer must be what sends it.
  _clock.advance(30s);
  EXPECT_EQ(batchSizes().size(), 3u);  // sent by the timer

  TaskProbe<> closing(uploader.close());
  _clock.advance(0ms);
  ASSERT_TRUE(closing.done());
  uploader.track(QStringLiteral("after_close"), Json::object());
  // Five minutes would hold ten timer periods.
  _clock.advance(5min);
  EXPECT_EQ(batchSizes().size(), 3u);  // no timer after `close`
}

TEST_F(DesktopAmplitudeTest, CloseFlushesAndReturnsAfterThreeSecondsAgainstAHangingSink) {
  _http->script(sink, {FakeHttpClient::hang()});
  DesktopAmplitude& uploader = make();
  uploader.start();
  uploader.track(QStringLiteral("e"), Json::object());
  // One event does not start a flush by itself, so the request counted below comes from `close`.
  // The sink's silence would last until the 35-second exchange timeout, which makes the shorter
  // close limit the one that ends the wait.
  TaskProbe<> closing(uploader.close());
  _clock.advance(2999ms);
  EXPECT_FALSE(closing.done());
  EXPECT_EQ(batchSizes().size(), 1u);
  _clock.advance(1ms);
  EXPECT_TRUE(closing.done());
  EXPECT_EQ(uploader.queue().size(), 1u);  // kept for the next run
  EXPECT_EQ(storedQueue()->size(), 1u);

  // A flush already running at close is waited for too, within the same bound.
  _http = std::make_shared<FakeHttpClient>();
  _http->script(sink, {FakeHttpClient::answer(200, "{}", 2s)});
  // This replaces the first uploader, so `uploader` must not be used from here on. The event it
  // left in preferences is what the second one loads.
  DesktopAmplitude& second = make();
  second.start();  // flushes the stored event
  _clock.advance(1s);
  ASSERT_TRUE(second.flushing());
  // The reply takes 2 s and 1 s has passed, so `close` finishes after another 1000 ms, when the
  // answer arrives, and not after its full three seconds.
  TaskProbe<> joined(second.close());
  _clock.advance(999ms);
  EXPECT_FALSE(joined.done());
  _clock.advance(1ms);
  EXPECT_TRUE(joined.done());
  EXPECT_TRUE(second.queue().empty());
}

TEST_F(DesktopAmplitudeTest, OptingOutEmptiesTheQueueAndDropsEvents) {
  _http->script(sink, {FakeHttpClient::hang()});
  DesktopAmplitude& uploader = make();
  uploader.start();
  uploader.track(QStringLiteral("a"), Json::object());
  ASSERT_TRUE(storedQueue().has_value());
  uploader.setOptOut(true);
  EXPECT_TRUE(uploader.queue().empty());
  EXPECT_FALSE(storedQueue().has_value());
  uploader.track(QStringLiteral("b"), Json::object());
  uploader.identify({{"split_on", "true"}});
  EXPECT_TRUE(uploader.queue().empty());
  // While opted out, a flush completes at once without the clock moving.
  TaskProbe<> flushing(uploader.flush());
  EXPECT_TRUE(flushing.done());
  uploader.setOptOut(false);
  uploader.track(QStringLiteral("c"), Json::object());
  EXPECT_EQ(uploader.queue().size(), 1u);
}

TEST_F(DesktopAmplitudeTest, EventsQueuedAfterAnOptOutAndOptInDuringTheFlightStay) {
  // The two-second reply leaves room to opt out and back in while the batch of three is in flight.
  _http->script(sink, {FakeHttpClient::answer(200, "{}", 2s)});
  storeQueue(3);
  DesktopAmplitude& uploader = make();
  uploader.start();
  _clock.advance(1s);
  uploader.setOptOut(true);
  uploader.setOptOut(false);
  uploader.identify({{"timezone", "UTC"}});
  uploader.track(QStringLiteral("analytics_allowed"), Json::object());
  // The answer must remove only the events that were sent. Removing three from the front by count
  // would delete the two queued since the opt-in.
  _clock.advance(1s);  // the batch of three is answered
  ASSERT_EQ(uploader.queue().size(), 2u);
  EXPECT_EQ(uploader.queue()[0]["event_type"], "$identify");
  EXPECT_EQ(uploader.queue()[1]["event_type"], "analytics_allowed");
  EXPECT_EQ(storedQueue()->size(), 2u);
  // Time enough for the second batch even if it waits for the timer: sent at 30 s and answered at
  // 32 s, which is where the clock now stands.
  _clock.advance(30s);
  ASSERT_EQ(batchSizes(), (std::vector<std::size_t>{3, 2}));
  EXPECT_TRUE(uploader.queue().empty());
}

// Checks that neither the twenty-event limit nor a direct call to `flush` opens a second request
// while one is pending.
TEST_F(DesktopAmplitudeTest, OneFlushAtATime) {
  _http->script(sink, {FakeHttpClient::answer(200, "{}", 5s)});
  storeQueue(30);
  DesktopAmplitude& uploader = make();
  uploader.start();
  for (int i = 0; i < 25; ++i)
    uploader.track(QStringLiteral("e"), Json::object());  // 20 and more waiting: flushes asked for
  TaskProbe<> another(uploader.flush());
  EXPECT_TRUE(another.done());  // returns at once while one runs
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{30}));
  // Queued during the flight, behind the batch, and sent next by the same flush.
  _clock.advance(5s);
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{30, 25}));
  // Events stay in the queue until their batch is answered, so the 25 just sent are still counted
  // here.
  EXPECT_EQ(uploader.queue().size(), 25u);
  _clock.advance(5s);
  EXPECT_TRUE(uploader.queue().empty());
  EXPECT_EQ(_http->sent().size(), 2u);
}

}  // namespace

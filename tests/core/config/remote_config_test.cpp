/*
 * Drives RemoteConfig with a scripted HTTP client and a clock moved by hand, so freshness, delays
 * and time windows are exact and nothing really waits. load() takes the cached text from
 * Preferences; a successful refresh() replaces the configuration in force and rewrites the cache.
 * Flags, sections, region rules and the due announcement are read from whatever is in force. All
 * of this is static state, so a new launch is imitated by resetForTesting() followed by load().
 */
#include "core/config/remote_config.h"

#include <QMessageAuthenticationCode>

#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "tests/core/config/api_fixture.h"
#include "tests/core/device/fake_secure_backend.h"

namespace {

using namespace std::chrono_literals;
using zelmor::DeviceIdentity;
using zelmor::Preferences;
using zelmor::RegionRule;
using zelmor::RemoteConfig;
using zelmor::SecureStore;
using zelmor::Transport;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

// The whole configuration is kept under this one key as JSON text.
const QString cacheKey = QStringLiteral("remoteConfig");

class RemoteConfigTest : public zelmor::testing::ConfigApiFixture {
protected:
  // A launch that finds this configuration in the cache.
  static void useConfig(const char* config) {
    // The text must be stored before load() reads it. The reset in between drops what the previous
    // configuration left in memory, so one test can run through several configurations.
    Preferences::setText(cacheKey, QString::fromUtf8(config));
    RemoteConfig::resetForTesting();
    RemoteConfig::load();
  }

  // Counts requests, not refreshes: a refresh that moves on to another base adds more than one.
  std::size_t requests() const { return _http->sent().size(); }

  // Reduces the due announcement to its id for easy comparison. Asking does not mark it as shown,
  // so repeated calls give the same answer.
  std::optional<QString> due() {
    const std::optional<zelmor::Announcement> announcement = RemoteConfig::dueAnnouncement();
    if (!announcement) return std::nullopt;
    return announcement->id;
  }
};

TEST_F(RemoteConfigTest, AFreshConfigurationIsKeptForMaxAgeUnlessForced) {
  RemoteConfig::load();
  answer(R"({"flags":{"awg":false}})");
  EXPECT_TRUE(finish(RemoteConfig::refresh()));
  EXPECT_EQ(requests(), 1u);
  EXPECT_FALSE(RemoteConfig::flag(QStringLiteral("awg")));

  // By default an answer 200 s old is still fresh and returns true without a request, while the
  // one 301 s old at the end is fetched again.
  _clock.advance(200s);
  EXPECT_TRUE(finish(RemoteConfig::refresh()));
  EXPECT_EQ(requests(), 1u);
  EXPECT_TRUE(finish(RemoteConfig::refresh({.force = true})));
  EXPECT_EQ(requests(), 2u);
  // Age runs from the latest fetch, the forced one, so it is 60 s here: past the 30 s asked for,
  // though well within the default.
  _clock.advance(60s);
  EXPECT_TRUE(finish(RemoteConfig::refresh({.maxAge = 30s})));
  EXPECT_EQ(requests(), 3u);
  _clock.advance(301s);
  EXPECT_TRUE(finish(RemoteConfig::refresh()));
  EXPECT_EQ(requests(), 4u);
}

TEST_F(RemoteConfigTest, AFailedFetchKeepsTheCacheAndTheNextRefreshFetchesAgain) {
  // A configuration read from the cache does not count as fresh, so the refresh below goes to the
  // network although a configuration is in force.
  useConfig(R"({"flags":{"awg":false}})");
  EXPECT_FALSE(finish(RemoteConfig::refresh()));  // every base refuses
  EXPECT_FALSE(RemoteConfig::flag(QStringLiteral("awg")));
  EXPECT_EQ(Preferences::textValue(cacheKey), QStringLiteral(R"({"flags":{"awg":false}})"));

  answer(R"({"flags":{"awg":true}})");
  EXPECT_TRUE(finish(RemoteConfig::refresh()));
  // The body would be a valid configuration; the status alone makes this a failure, and the flag
  // received before must survive it.
  answer("{}", 500);
  _clock.advance(301s);
  const std::size_t before = requests();
  EXPECT_FALSE(finish(RemoteConfig::refresh()));
  // The exact number is left open because a failing refresh may try several bases.
  EXPECT_GT(requests(), before);
  // flag() would also read true if the configuration had been lost, since an absent "awg" defaults
  // to on. explicitFlag() shows that the received value is still there.
  EXPECT_TRUE(RemoteConfig::explicitFlag(QStringLiteral("awg")).value_or(false));
  EXPECT_FALSE(finish(RemoteConfig::refresh()));  // no success to be fresh from: it asks again
  EXPECT_GT(requests(), before + 1);
}

TEST_F(RemoteConfigTest, CallersShareOneFetchEvenWithForce) {
  RemoteConfig::load();
  // The delay of one second keeps the first fetch in flight while the second caller arrives.
  _http->script(firstBase, {FakeHttpClient::answer(200, R"({"flags":{}})", 1s)});
  // Both tasks are started before the clock moves. Running the first to its end with finish()
  // would leave no fetch to share.
  TaskProbe<bool> first(RemoteConfig::refresh());
  TaskProbe<bool> forced(RemoteConfig::refresh({.force = true}));
  // Moves the clock from one scheduled event to the next. The loop also ends when nothing is left
  // to wait for, so a task that never completes fails the checks below instead of hanging the
  // test.
  while (!(first.done() && forced.done()) && _clock.advanceToNext()) {
  }
  EXPECT_EQ(first.value(), true);
  EXPECT_EQ(forced.value(), true);
  EXPECT_EQ(requests(), 1u);
}

TEST_F(RemoteConfigTest, TheCacheKeepsTheMemberOrderReceivedAndIsReadAtLoad) {
  RemoteConfig::load();
  // "z" stands before "a" and "b" before "a", so sorting the members anywhere along the way would
  // change the text.
  const char* received =
      R"({"z":1,"flags":{"b":true,"a":false},"regions":{"RU":{"ikev2Blocked":true}},"a":"ü"})";
  answer(received);
  ASSERT_TRUE(finish(RemoteConfig::refresh()));
  EXPECT_EQ(Preferences::textValue(cacheKey), QString::fromUtf8(received));

  RemoteConfig::resetForTesting();
  RemoteConfig::load();
  EXPECT_EQ(RemoteConfig::config().dump(), std::string(received));

  // A copy cached before answers were bounded may nest past what the app can print or copy, or be
  // larger than any answer taken now.
  const std::string deep =
      R"({"flags":{"awg":false},"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // 9 << 20 is 9,437,184 filler bytes, more than the 8,388,608 a fetched answer may have.
  const std::string huge = R"({"flags":{"awg":false},"pad":")" + std::string(9 << 20, 'x') + "\"}";
  for (const std::string& cached :
       {std::string("[1]"), std::string("not json"), std::string("\"text\""), deep, huge}) {
    // Some of these texts run to many thousands of characters, so a short prefix identifies the
    // row.
    SCOPED_TRACE(cached.substr(0, 40));
    useConfig(cached.c_str());
    // "[1]" and "\"text\"" are valid JSON but not objects. Every rejected copy gives an empty
    // object, so readers never have to deal with another type.
    EXPECT_EQ(RemoteConfig::config(), Json::object());
  }
}

TEST_F(RemoteConfigTest, TheFetchCarriesTheHeadersAndIsSignedOnceRegistered) {
  RemoteConfig::load();
  Preferences::setText(QStringLiteral("region.country"), QStringLiteral("DE"));
  zelmor::Region::load();
  answer("{}");
  ASSERT_TRUE(finish(RemoteConfig::refresh()));
  EXPECT_EQ(_http->header(0, QStringLiteral("X-Country")), QStringLiteral("DE"));
  // Comparing with QString() requires the header to be present and empty. That differs from the
  // device headers below, which must be absent altogether.
  EXPECT_EQ(_http->header(0, QStringLiteral("X-Storefront")), QString());
  EXPECT_EQ(_http->header(0, QStringLiteral("X-Language")), zelmor::AppInfo::language());
  EXPECT_EQ(_http->header(0, QStringLiteral("X-Timezone")), QString());
  EXPECT_EQ(_http->header(0, QStringLiteral("X-Premium")), QStringLiteral("1"));
  EXPECT_FALSE(_http->header(0, QStringLiteral("X-Device-Id")));
  EXPECT_FALSE(_http->header(0, QStringLiteral("X-Device-Sig")));

  auto store = std::make_shared<zelmor::testing::FakeSecureBackend>();
  store->values[QStringLiteral("device.registration")] =
      QStringLiteral(R"({"deviceId":"D-1","secret":"s-1"})");
  // The backend has to be in place before loadRegistration(), which reads the device id and secret
  // from it.
  SecureStore::setBackendForTesting(store);
  ASSERT_TRUE(finish(DeviceIdentity::loadRegistration()));
  // The first answer is still fresh, so without force no second request would be sent to inspect.
  ASSERT_TRUE(finish(RemoteConfig::refresh({.force = true})));
  EXPECT_EQ(_http->header(1, QStringLiteral("X-Device-Id")), QStringLiteral("D-1"));
  // The time is part of the signed message, so it is taken from the request itself. Method, path
  // and time are joined without separators: "GET/app/config" is followed directly by the stamp.
  const std::optional<QString> stamp = _http->header(1, QStringLiteral("X-Timestamp"));
  ASSERT_TRUE(stamp);
  // The signature as the API checks it: HMAC-SHA-256 of method, path and time under the secret.
  const QByteArray signature =
      QMessageAuthenticationCode::hash("GET/app/config" + stamp->toUtf8(), "s-1", QCryptographicHash::Sha256);
  EXPECT_EQ(_http->header(1, QStringLiteral("X-Device-Sig")), QString::fromLatin1(signature.toHex()));
}

TEST_F(RemoteConfigTest, FlagsReadTrueWhenAbsentExceptTheDefaultOffList) {
  // "odd" holds a string, not a boolean, and is treated as absent: flag() gives its default of
  // true and explicitFlag() gives nothing.
  useConfig(R"({"flags":{"awg":false,"announcements":true,"ownServer":true,"odd":"yes"}})");
  const struct {
    const char* name;
    bool value;
    std::optional<bool> explicitValue;
  } cases[] = {
      {"awg", false, false},       {"announcements", true, true},
      {"ownServer", true, true},   {"permissionExplainer", true, std::nullopt},
      {"odd", true, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RemoteConfig::flag(QString::fromLatin1(row.name)), row.value);
    EXPECT_EQ(RemoteConfig::explicitFlag(QString::fromLatin1(row.name)), row.explicitValue);
  }
  // An array in place of the flags object makes every flag absent. "ownServer" now reads false, so
  // it is one of those that are off by default; above it was on because the configuration said so.
  useConfig(R"({"flags":[]})");
  EXPECT_FALSE(RemoteConfig::flag(QStringLiteral("ownServer")));
  EXPECT_TRUE(RemoteConfig::flag(QStringLiteral("awg")));
}

TEST_F(RemoteConfigTest, SectionAndRegionsFollowTheConfigurationInForce) {
  useConfig(
      R"({"update":{"windows":{"version":"3.0"}},"regions":{"ru":{"protocolOrder":["awg","hysteria2"]}}})");
  ASSERT_TRUE(RemoteConfig::section());
  EXPECT_EQ(RemoteConfig::section()->dump(), R"({"windows":{"version":"3.0"}})");
  // The key "ru" comes out as "RU", and the missing ikev2Blocked stays nullopt instead of false,
  // which keeps "not mentioned" apart from "not blocked".
  EXPECT_EQ(RemoteConfig::regions(),
            (std::map<QString, RegionRule>{
                {QStringLiteral("RU"),
                 {std::nullopt, std::vector<Transport>{Transport::awg, Transport::hysteria2}}}}));

  // A refresh replaces the configuration as a whole: the RU rule is gone, not merged with CN. An
  // "update" that is no object reads as no section.
  answer(R"({"update":[],"regions":{"CN":{"ikev2Blocked":false}}})");
  ASSERT_TRUE(finish(RemoteConfig::refresh()));
  EXPECT_FALSE(RemoteConfig::section());
  EXPECT_EQ(RemoteConfig::regions(),
            (std::map<QString, RegionRule>{{QStringLiteral("CN"), {false, std::nullopt}}}));
}

TEST_F(RemoteConfigTest, TheHighestPriorityWinsAndTheEarlierOfEqualOnes) {
  useConfig(R"({"announcements":[{"id":"a","title":"A","priority":5},{"id":"b","title":"B","priority":5}]})");
  EXPECT_EQ(due(), QStringLiteral("a"));
  useConfig(R"({"announcements":[{"id":"a","title":"A","priority":5},{"id":"b","title":"B","priority":5.9},
                                 {"id":"c","title":"C","priority":7}]})");
  EXPECT_EQ(due(), QStringLiteral("c"));
  // "b" has no priority of its own and still beats -1, so a missing priority ranks above a
  // negative one.
  useConfig(R"({"announcements":[{"id":"a","title":"A","priority":-1},{"id":"b","title":"B"}]})");
  EXPECT_EQ(due(), QStringLiteral("b"));
  // The flag silences announcements even when one would be due. The next case has an object where
  // a list belongs, which gives none either.
  useConfig(R"({"flags":{"announcements":false},"announcements":[{"id":"a","title":"A"}]})");
  EXPECT_EQ(due(), std::nullopt);
  useConfig(R"({"announcements":{"id":"a","title":"A"}})");
  EXPECT_EQ(due(), std::nullopt);
}

// The start of a window is inclusive and its end exclusive: "ended" stops at exactly 12:00:00 and
// is over, while "now" starts at that same second and is due. Times without a zone are read as
// local. The unsuitable ones have the higher priorities, so admitting any of them by mistake would
// hide "now".
TEST_F(RemoteConfigTest, TheWindowAndTheAudienceDecide) {
  // The clock stands at 2026-03-04 12:00 UTC, the fixture's time zone.
  useConfig(R"({"announcements":[
      {"id":"ended","title":"E","priority":9,"endsAt":"2026-03-04T12:00:00Z"},
      {"id":"later","title":"L","priority":8,"startsAt":"2026-03-04T12:00:01"},
      {"id":"newer","title":"N","priority":7,"audience":{"minAppVersion":"2.6"}},
      {"id":"now","title":"Now","priority":1,"startsAt":"2026-03-04T12:00:00","endsAt":"2026-03-04T12:00:01Z"}]})");
  EXPECT_EQ(due(), QStringLiteral("now"));
}

TEST_F(RemoteConfigTest, ShownMarksAndRepeats) {
  useConfig(
      R"({"announcements":[{"id":"once","title":"O","priority":3},{"id":"each","title":"E","priority":2,"repeat":"launch"},
                                 {"id":"day","title":"D","priority":1,"repeat":"daily"}]})");
  // Clears what is held in memory but leaves Preferences alone, so stored marks survive as they
  // would across a real restart.
  const auto relaunch = [] {
    RemoteConfig::resetForTesting();
    RemoteConfig::load();
  };
  // One minute before midnight, so the end of the day can be crossed with a small step.
  _clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(23, 59), Qt::UTC));
  // Marking an announcement uncovers the next lower priority, so the ids must appear in exactly
  // this order.
  for (const char* id : {"once", "each", "day"}) {
    SCOPED_TRACE(id);
    const auto announcement = RemoteConfig::dueAnnouncement();
    ASSERT_TRUE(announcement);
    EXPECT_EQ(announcement->id, QString::fromLatin1(id));
    RemoteConfig::markShown(*announcement);
  }
  EXPECT_EQ(due(), std::nullopt);
  EXPECT_EQ(Preferences::intValue(QStringLiteral("announcement.shown.day")),
            _clock.now().toMSecsSinceEpoch());

  relaunch();
  EXPECT_EQ(due(), QStringLiteral("each"));  // once stays shown, launch comes back
  // "each" must be marked again in this launch, otherwise its higher priority would hide "day" in
  // the checks that follow.
  RemoteConfig::markShown(*RemoteConfig::dueAnnouncement());
  _clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59, 999), Qt::UTC));
  EXPECT_EQ(due(), std::nullopt);  // the same day
  // Daily goes by the calendar date, not by 24 hours: "day" was marked at 23:59 and is due again
  // one minute later, at 00:00.
  _clock.setNow(QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(due(), QStringLiteral("day"));
}

TEST_F(RemoteConfigTest, WithoutAPreferenceStoreEveryAnnouncementIsDueAndMarksStayInMemory) {
  // From here on there is no store to read or write, so load() finds no cache and ends up with an
  // empty configuration.
  Preferences::resetForTesting();
  RemoteConfig::load();
  ASSERT_TRUE(RemoteConfig::config().empty());
  answer(R"({"announcements":[{"id":"a","title":"A"},{"id":"b","title":"B"}]})");
  ASSERT_TRUE(finish(RemoteConfig::refresh()));
  EXPECT_EQ(due(), QStringLiteral("a"));
  // The mark still takes effect within this launch, although the check at the end finds nothing
  // stored for it.
  RemoteConfig::markShown(*RemoteConfig::dueAnnouncement());
  EXPECT_EQ(due(), QStringLiteral("b"));
  EXPECT_FALSE(Preferences::intValue(QStringLiteral("announcement.shown.a")));
}

TEST_F(RemoteConfigTest, RemembersWhetherTheConfigurationInForceCameOverHttps) {
  const QString plainBase = QStringLiteral("http://127.0.0.2:47080");
  useConfig(R"({"update":{"windows":{"latestBuild":9}}})");
  EXPECT_FALSE(RemoteConfig::isOverHttps());  // a cached copy proves nothing

  answer(R"({"flags":{}})");
  ASSERT_TRUE(finish(RemoteConfig::refresh({.force = true})));
  EXPECT_TRUE(RemoteConfig::isOverHttps());

  // The HTTPS base fails with 503, so the refresh moves on to the plain one. The result is
  // accepted and put in force, but isOverHttps() has to drop back to false.
  _http->script(firstBase, {FakeHttpClient::answer(503)});
  _http->script(plainBase, {FakeHttpClient::answer(200, R"({"via":"plain"})")});
  ASSERT_TRUE(finish(RemoteConfig::refresh({.force = true})));
  EXPECT_FALSE(RemoteConfig::isOverHttps());

  // An https-only refresh asks the HTTPS base alone and fails while it refuses, keeping the
  // configuration in force.
  const std::size_t before = requests();
  EXPECT_FALSE(finish(RemoteConfig::refresh({.force = true, .httpsOnly = true})));
  // Exactly one more request shows that the plain base, which had just answered, was not tried as
  // a fallback.
  EXPECT_EQ(requests(), before + 1);
  EXPECT_EQ(_http->sent().back().request.url, firstBase + QStringLiteral("/app/config"));
  EXPECT_EQ(RemoteConfig::config().dump(), R"({"via":"plain"})");

  answer(R"({"via":"tls"})");
  EXPECT_TRUE(finish(RemoteConfig::refresh({.force = true, .httpsOnly = true})));
  EXPECT_TRUE(RemoteConfig::isOverHttps());
  EXPECT_EQ(RemoteConfig::config().dump(), R"({"via":"tls"})");
  // Fresh and over HTTPS: not asked again unless forced.
  EXPECT_TRUE(finish(RemoteConfig::refresh({.httpsOnly = true})));
  // One request failed and one succeeded since the count was taken; the last refresh added none.
  EXPECT_EQ(requests(), before + 2);
}

// The counterpart to callers sharing a fetch: a fetch that may fall back to plain HTTP cannot
// satisfy a caller who insists on HTTPS, so a second one has to run beside it.
TEST_F(RemoteConfigTest, AnHttpsOnlyRefreshDoesNotJoinAPlainFetchInFlight) {
  const QString plainBase = QStringLiteral("http://127.0.0.2:47080");
  RemoteConfig::load();
  // The scripted answers are used in order: the plain refresh starts first and gets the 503, the
  // https-only one gets the answer that takes 2 s.
  _http->script(firstBase,
                {FakeHttpClient::answer(503), FakeHttpClient::answer(200, R"({"via":"tls"})", 2s)});
  // After 1 s this answer lands first, and the HTTPS one replaces it a second later, which is why
  // the "tls" configuration is in force at the end.
  _http->script(plainBase, {FakeHttpClient::answer(200, R"({"via":"plain"})", 1s)});
  TaskProbe<bool> plain(RemoteConfig::refresh({.force = true}));
  TaskProbe<bool> secure(RemoteConfig::refresh({.force = true, .httpsOnly = true}));
  while (!(plain.done() && secure.done()) && _clock.advanceToNext()) {
  }
  // Each went its own way: the plain one to the plain base after the HTTPS base refused it.
  EXPECT_EQ(plain.value(), true);
  EXPECT_EQ(secure.value(), true);
  EXPECT_TRUE(RemoteConfig::isOverHttps());
  EXPECT_EQ(RemoteConfig::config().dump(), R"({"via":"tls"})");
  // Two requests belong to the plain refresh, one per base, and one to the https-only refresh.
  EXPECT_EQ(requests(), 3u);
}

}  // namespace

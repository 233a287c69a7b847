#include "core/analytics/analytics.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/analytics/desktop_amplitude.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/platform/preferences.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::Analytics;
using zelmor::AppInfo;
using zelmor::Preferences;
using zelmor::testing::EventRecorder;
using Json = nlohmann::ordered_json;

class AnalyticsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    AppInfo::load(QStringLiteral("2.5.0"), 250);
  }

  void TearDown() override { zelmor::testing::resetAppStores(); }

  QTemporaryDir _dir;
  EventRecorder _events;
};

TEST_F(AnalyticsTest, NothingIsTrackedBeforeConsent) {
  const struct {
    const char* name;
    std::optional<bool> privacyAnswered;
    std::optional<bool> consent;
    bool allowed;
  } cases[] = {
      {"a fresh install", std::nullopt, std::nullopt, false},
      {"privacy answered, no consent stored", true, std::nullopt, true},
      {"privacy not answered", false, std::nullopt, false},
      {"consent switched off", true, false, false},
      {"consent given", false, true, true},
      {"consent without the privacy answer", std::nullopt, true, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Analytics::resetForTesting();
    EventRecorder events;
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    if (row.privacyAnswered) Preferences::setBool(QStringLiteral("privacyAnswered"), *row.privacyAnswered);
    if (row.consent) Preferences::setBool(QStringLiteral("analyticsConsent"), *row.consent);

    Analytics::track(QStringLiteral("before_load"));
    Analytics::load();
    Analytics::track(QStringLiteral("after_load"));
    EXPECT_EQ(Analytics::allowed(), row.allowed);
    EXPECT_EQ(events.names(),
              row.allowed ? std::vector{QStringLiteral("after_load")} : std::vector<QString>{});
  }
}

TEST_F(AnalyticsTest, TheContextComesFirstAndNullPropertiesAreDropped) {
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  Analytics::load();
  Analytics::track(QStringLiteral("split_site_removed"));
  Analytics::track(QStringLiteral("vpn_connect_failed"),
                   {{"server", "Berlin"}, {"error", nullptr}, {"attempts", 2}, {"timezone", "Mars/Olympus"}});
  ASSERT_EQ(_events.events.size(), 2u);

  const Json context = Analytics::_context();
  EXPECT_EQ(context.begin().key(), "timezone");
  EXPECT_EQ(context["timezone"], Analytics::timeZone().toStdString());
  EXPECT_FALSE(context["timezone"].get<std::string>().empty());
  EXPECT_EQ(_events.events[0].properties, context);

  Json expected = context;
  expected["timezone"] = "Mars/Olympus";  // replaced in place, ahead of the given ones
  expected["server"] = "Berlin";
  expected["attempts"] = 2;
  EXPECT_EQ(_events.events[1].properties.dump(), expected.dump());
  EXPECT_FALSE(_events.events[1].properties.contains("error"));
}

TEST_F(AnalyticsTest, AUserPropertyIsOneIdentifyEventOnlyOnceAllowed) {
  Analytics::setUserProperty(QStringLiteral("split_on"), "true");
  EXPECT_TRUE(_events.events.empty());
  Preferences::setBool(QStringLiteral("analyticsConsent"), true);
  Analytics::load();
  Analytics::setUserProperty(QStringLiteral("split_on"), "false");
  ASSERT_EQ(_events.events.size(), 1u);
  EXPECT_EQ(_events.events[0].name, QStringLiteral("$identify"));
  EXPECT_EQ(_events.events[0].properties.dump(), R"({"split_on":"false"})");  // no context properties
}

// --- the uploader behind the front ---

namespace uploader {

using zelmor::DesktopAmplitude;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::ManualClock;
using namespace std::chrono_literals;

const QString sink = QStringLiteral("https://127.0.0.1:47444");
const QString installId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

class AnalyticsUploaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    zelmor::AppConfig::resetForTesting();
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    Analytics::setClientForTesting(_http);
    zelmor::SecureStore::setBackendForTesting(_store);
    _http->script(sink, {FakeHttpClient::answer(200, "{}")});
  }

  void TearDown() override {
    zelmor::testing::TaskProbe<> closing(Analytics::flush());
    _clock.advance(DesktopAmplitude::closeWait);
    Analytics::resetForTesting();
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
  }

  static std::vector<std::string> types(const std::vector<Json>& events) {
    std::vector<std::string> list;
    for (const Json& event : events)
      list.push_back(event["event_type"]);
    return list;
  }
  static std::vector<Json> queued() {
    return Analytics::uploader() ? Analytics::uploader()->queue() : std::vector<Json>{};
  }
  // Every event that reached the sink, in order.
  std::vector<Json> sent() const {
    std::vector<Json> list;
    for (const FakeHttpClient::Sent& request : _http->sent()) {
      const Json body = Json::parse(request.request.body.toStdString());
      for (const Json& event : body["events"])
        list.push_back(event);
    }
    return list;
  }

  zelmor::testing::AppTestFolder _dir;
  ManualClock _clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC)};
  std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<zelmor::testing::FakeSecureBackend> _store =
      std::make_shared<zelmor::testing::FakeSecureBackend>();
};

TEST_F(AnalyticsUploaderTest, AnsweringThePrivacyQuestionStartsTheUploader) {
  Analytics::load();
  Analytics::track(QStringLiteral("before_consent"));
  EXPECT_FALSE(Analytics::allowed());
  EXPECT_EQ(Analytics::uploader(), nullptr);
  EXPECT_FALSE(Preferences::contains(QStringLiteral("analyticsConsent")));

  _http->script(sink, {FakeHttpClient::hang()});
  Analytics::setAllowed(true);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("analyticsConsent")), true);
  ASSERT_NE(Analytics::uploader(), nullptr);
  const std::vector<Json> events = queued();
  EXPECT_EQ(types(events), (std::vector<std::string>{"$identify", "analytics_allowed"}));
  EXPECT_EQ(events[0]["user_properties"], Json({{"$set", Analytics::_context()}}));
  EXPECT_EQ(events[1]["event_properties"], Analytics::_context());

  // True after true does nothing further.
  Analytics::setAllowed(true);
  EXPECT_EQ(queued().size(), 2u);
}

TEST_F(AnalyticsUploaderTest, SwitchingOffEmptiesTheQueueAndOnAgainResumes) {
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  _http->script(sink, {FakeHttpClient::hang()});
  Analytics::load();
  ASSERT_NE(Analytics::uploader(), nullptr);
  Analytics::track(QStringLiteral("vpn_connect_tapped"), {{"server", "Berlin"}, {"source", nullptr}});
  Analytics::setUserProperty(QStringLiteral("split_on"), "true");
  const std::vector<Json> events = queued();
  ASSERT_EQ(types(events), (std::vector<std::string>{"$identify", "vpn_connect_tapped", "$identify"}));
  EXPECT_FALSE(events[1]["event_properties"].contains("source"));
  EXPECT_EQ(events[2]["user_properties"], Json({{"$set", {{"split_on", "true"}}}}));
  ASSERT_TRUE(Preferences::contains(QStringLiteral("analytics.desktopQueue")));

  const std::shared_ptr<DesktopAmplitude> kept = Analytics::uploader();
  Analytics::setAllowed(false);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("analyticsConsent")), false);
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(Preferences::contains(QStringLiteral("analytics.desktopQueue")));
  Analytics::track(QStringLiteral("while_off"));
  Analytics::setUserProperty(QStringLiteral("split_on"), "false");
  EXPECT_TRUE(queued().empty());

  Analytics::setAllowed(true);
  EXPECT_EQ(Analytics::uploader(), kept);  // resumed in place
  EXPECT_EQ(types(queued()), (std::vector<std::string>{"$identify", "analytics_allowed"}));
}

TEST_F(AnalyticsUploaderTest, LoadStartsTheUploaderWhichSendsTheStoredQueueFirst) {
  Preferences::setBool(QStringLiteral("analyticsConsent"), true);
  Preferences::setText(QStringLiteral("analytics.desktopQueue"),
                       QStringLiteral(R"([{"event_type":"left_by_the_last_run","insert_id":"1-1"}])"));
  Analytics::load();
  ASSERT_NE(Analytics::uploader(), nullptr);
  EXPECT_EQ(types(queued()), (std::vector<std::string>{"left_by_the_last_run", "$identify"}));
  _clock.advance(0ms);
  ASSERT_EQ(types(sent()), (std::vector<std::string>{"left_by_the_last_run", "$identify"}));
  Analytics::track(QStringLiteral("split_site_removed"));
  zelmor::testing::TaskProbe<> flushing(Analytics::flush());
  _clock.advance(0ms);
  ASSERT_TRUE(flushing.done());
  EXPECT_EQ(types(sent()).back(), "split_site_removed");
  EXPECT_FALSE(Preferences::contains(QStringLiteral("analytics.desktopQueue")));
}

TEST_F(AnalyticsUploaderTest, EventsCarryAnAnalyticsIdNeverTheInstallId) {
  _store->values[QStringLiteral("device.installId")] = installId;
  QCoro::waitFor(zelmor::DeviceIdentity::installId());
  ASSERT_EQ(zelmor::DeviceIdentity::knownInstallId(), installId);
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  Analytics::load();
  const std::optional<QString> id = Preferences::textValue(QStringLiteral("analytics.id"));
  ASSERT_TRUE(id.has_value());
  static const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  EXPECT_TRUE(form.match(*id).hasMatch());
  EXPECT_NE(*id, installId);
  Analytics::track(QStringLiteral("vpn_connected"));
  _clock.advance(0ms);
  for (const Json& event : queued().empty() ? sent() : queued()) {
    EXPECT_EQ(event["user_id"], id->toStdString());
    EXPECT_EQ(event["device_id"], id->toStdString());
  }
  zelmor::testing::TaskProbe<> flushing(Analytics::flush());
  _clock.advance(0ms);
  for (const FakeHttpClient::Sent& request : _http->sent())
    EXPECT_FALSE(request.request.body.contains(installId.toUtf8()));

  // The next run keeps the same id; a stored value that is not one is replaced.
  Analytics::resetForTesting();
  Analytics::setClientForTesting(_http);
  Analytics::load();
  EXPECT_EQ(Analytics::analyticsId(), id);
  Preferences::setText(QStringLiteral("analytics.id"), installId.toLower());
  const std::optional<QString> replaced = Analytics::analyticsId();
  ASSERT_TRUE(replaced.has_value());
  EXPECT_TRUE(form.match(*replaced).hasMatch());
  EXPECT_EQ(Preferences::textValue(QStringLiteral("analytics.id")), replaced);
}

TEST_F(AnalyticsUploaderTest, WithoutAnInstallIdTheDeviceIdIsTheSession) {
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  _http->script(sink, {FakeHttpClient::hang()});
  Analytics::load();
  ASSERT_NE(Analytics::uploader(), nullptr);
  EXPECT_FALSE(Preferences::contains(QStringLiteral("analytics.id")));
  const Json event = queued().at(0);
  EXPECT_FALSE(event.contains("user_id"));
  EXPECT_EQ(event["device_id"], "windows-" + std::to_string(_clock.now().toMSecsSinceEpoch()));
}

}  // namespace uploader

}  // namespace

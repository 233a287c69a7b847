#include "core/analytics/analytics.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/app_info.h"
#include "core/platform/preferences.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/support/app_stores.h"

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

}  // namespace

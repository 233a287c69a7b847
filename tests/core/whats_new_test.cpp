/*
 * Checks when the notice for 2.4 becomes due. WhatsNew::noteLaunch works from what Preferences
 * holds of earlier launches and from the version in AppInfo, so each case fills both before the
 * call and then reads the outcome back from Preferences.
 */
#include "core/whats_new.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/app_info.h"
#include "core/platform/preferences.h"

namespace {

using zelmor::AppInfo;
using zelmor::Preferences;
using zelmor::WhatsNew;

TEST(WhatsNew, IsBeforeComparesPartByPartAgainst24) {
  // Parts compare as numbers, so "2.10" is later than 2.4. A missing part counts as 0, and "2.x"
  // or an empty text counts as earlier.
  const std::pair<const char*, bool> cases[] = {
      {"2.3", true}, {"2.4", false}, {"2.4.0", false}, {"2.3.9", true}, {"2", true},      {"2.x", true},
      {"", true},    {"3", false},   {"2.10", false},  {"10", false},   {"2.4.1", false},
  };
  for (const auto& [version, before] : cases)
    EXPECT_EQ(WhatsNew::isBefore(QString::fromLatin1(version)), before) << version;
}

TEST(WhatsNew, NoteLaunchMarksTheNoticeDueOnAnUpgradeTo24) {
  struct Case {
    const char* name;
    std::optional<const char*> lastVersion;
    std::optional<const char*> shown;
    // With no stored version, this alone separates a new user from an upgrade.
    bool onboardingPassed;
    const char* appPackage;
    bool due;
  };
  const Case cases[] = {
      {"new user", std::nullopt, std::nullopt, false, "2.5.0", false},
      {"first start after onboarding", std::nullopt, std::nullopt, true, "2.5.0", true},
      {"update from 2.3", "2.3", std::nullopt, false, "2.5.0", true},
      {"update from 2.4", "2.4", std::nullopt, false, "2.5.0", false},
      {"update that stays before 2.4", "2.3", std::nullopt, true, "2.3.5", false},
      {"notice already shown", "2.3", "2.4", false, "2.5.0", false},
      {"shown for another version", "2.3", "2.3", false, "2.4.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Preferences::resetForTesting(dir.filePath(QStringLiteral("preferences.json")));
    if (c.lastVersion)
      Preferences::setText(QStringLiteral("whatsNew.lastVersion"), QString::fromLatin1(*c.lastVersion));
    if (c.shown) Preferences::setText(QStringLiteral("whatsNew.shown"), QString::fromLatin1(*c.shown));
    AppInfo::load(QString::fromLatin1(c.appPackage), 1);

    WhatsNew::noteLaunch(c.onboardingPassed);

    // When the notice is not due the key stays absent rather than false. The last version is
    // stored either way.
    EXPECT_EQ(Preferences::boolValue(QStringLiteral("whatsNew.due")),
              c.due ? std::optional(true) : std::nullopt);
    EXPECT_EQ(Preferences::textValue(QStringLiteral("whatsNew.lastVersion")), AppInfo::version());
  }
  AppInfo::resetForTesting();
  Preferences::resetForTesting();
}

}  // namespace

/*
 * Checks how the version, build and time zone that the app shows come about. The tests call
 * AppInfo::load with the package's values or with their own, and play the platform's side of the
 * method channel through a test handler.
 */
#include "core/app_info.h"

#include <gtest/gtest.h>

#include "core/platform/method_channel.h"
#include "core/platform/package_info.h"

namespace {

using zelmor::AppInfo;
using zelmor::MethodChannel;
using zelmor::MethodResult;

class AppInfoTest : public ::testing::Test {
protected:
  // The handler is static state too, and the one set below refers to locals of its test, so it
  // must not outlive that test.
  void TearDown() override {
    MethodChannel::setHandlerForTesting(QStringLiteral("zelmor/vpn"), {});
    AppInfo::resetForTesting();
  }
};

// Only one final ".0" goes: "2.0.0" becomes "2.0", not "2". "2.10" ends in a zero but not in ".0",
// so it stays.
TEST_F(AppInfoTest, OneTrailingZeroIsStrippedFromTheVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"2.5.0", "2.5"}, {"2.0.0", "2.0"}, {"2.0", "2"}, {"2.5.1", "2.5.1"},
      {"2.10", "2.10"}, {"10.0", "10"},   {"2", "2"},
  };
  for (const auto& [package, shown] : cases)
    EXPECT_EQ(AppInfo::withoutTrailingZero(QString::fromLatin1(package)), QString::fromLatin1(shown))
        << package;
}

TEST_F(AppInfoTest, LoadTakesThePackagesVersionAndBuild) {
  AppInfo::load();
  // The version is written out here and must follow a package version change; the build is
  // compared with PackageInfo and needs no edit.
  EXPECT_EQ(AppInfo::version(), QStringLiteral("2.5"));
  EXPECT_EQ(AppInfo::build(), QString::number(zelmor::PackageInfo::buildNumber()));
  EXPECT_EQ(AppInfo::timeZone(), QString());  // nothing answers the channel on the desktop
  EXPECT_FALSE(AppInfo::language().isEmpty());
}

TEST_F(AppInfoTest, TheTimeZoneIsTheChannelsTextAndEmptyForAnyOtherAnswer) {
  const std::pair<MethodResult, const char*> cases[] = {
      {MethodResult::answer(QStringLiteral("Europe/Berlin")), "Europe/Berlin"},
      {MethodResult::answer(QVariant()), ""},
      {MethodResult::failure(QStringLiteral("UNAVAILABLE")), ""},
      {MethodResult{}, ""},
  };
  for (const auto& [answer, expected] : cases) {
    QString asked;
    MethodChannel::setHandlerForTesting(QStringLiteral("zelmor/vpn"),
                                        [&](const QString& method, const QVariant&) {
                                          asked = method;
                                          return answer;
                                        });
    // There is no reset between the passes, so each load must also replace the earlier zone:
    // "Europe/Berlin" from the first pass has to give way to an empty text in the second.
    AppInfo::load(QStringLiteral("2.0.0"), 7);
    EXPECT_EQ(asked, QStringLiteral("timeZone"));
    EXPECT_EQ(AppInfo::timeZone(), QString::fromLatin1(expected));
    EXPECT_EQ(AppInfo::version(), QStringLiteral("2.0"));
    EXPECT_EQ(AppInfo::build(), QStringLiteral("7"));
  }
}

}  // namespace

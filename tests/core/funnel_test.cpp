/*
 * Tests the first-run answers and the VPN goal, both kept in the preference store. The fixture
 * gives each test an empty store in a temporary folder. The tests then set through Funnel and read
 * through Preferences, or the reverse, which pins the keys and stored forms as well as the values.
 */
#include "core/funnel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/platform/preferences.h"
#include "tests/support/app_stores.h"

namespace {

using zelmor::Funnel;
using zelmor::Preferences;
using zelmor::VpnGoal;

class FunnelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    // Comes after the reset so that Funnel starts from the new, empty store.
    Funnel::load();
  }
  void TearDown() override { zelmor::testing::resetAppStores(); }
  QTemporaryDir _dir;
};

TEST_F(FunnelTest, AnswersAreFalseUntilGivenAndOnlyEverBecomeTrue) {
  EXPECT_FALSE(Funnel::consented());
  EXPECT_FALSE(Funnel::onboardingPassed());
  // False is passed on purpose: both flags become true whatever the argument.
  Funnel::setConsented(false);
  Funnel::setOnboardingPassed(false);
  EXPECT_TRUE(Funnel::consented());
  EXPECT_TRUE(Funnel::onboardingPassed());
  // Reading the file again shows that the answers reached the disk and not only memory.
  Preferences::load(Preferences::filePath());
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("privacyAnswered")), true);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("isOnboardingPassed")), true);
}

TEST_F(FunnelTest, TheGoalIsTheMemberWhoseNameIsStored) {
  EXPECT_EQ(Funnel::goal(), std::nullopt);
  const std::pair<const char*, std::optional<VpnGoal>> cases[] = {
      {"gaming", VpnGoal::gaming}, {"privacy", VpnGoal::privacy},
      {"Gaming", std::nullopt},    {"rocket", std::nullopt},
      {"", std::nullopt},
  };
  // Funnel is not loaded again between the rows, so goal() has to follow the store. Names match by
  // exact case: "gaming" is a goal, "Gaming" is none.
  for (const auto& [stored, goal] : cases) {
    Preferences::setText(QStringLiteral("onboarding.goal"), QString::fromLatin1(stored));
    EXPECT_EQ(Funnel::goal(), goal) << stored;
  }
  // A value of the wrong type under the key reads as no goal.
  Preferences::setBool(QStringLiteral("onboarding.goal"), true);
  EXPECT_EQ(Funnel::goal(), std::nullopt);
}

TEST_F(FunnelTest, SettingAGoalStoresItsNameAndNoneRemovesIt) {
  Funnel::setGoal(VpnGoal::streaming);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("onboarding.goal")), QStringLiteral("streaming"));
  EXPECT_EQ(Funnel::goal(), VpnGoal::streaming);
  Funnel::setGoal(std::nullopt);
  EXPECT_FALSE(Preferences::contains(QStringLiteral("onboarding.goal")));
}

TEST(VpnGoal, MembersRoundTripByNameAndNameTheirTexts) {
  for (const VpnGoal goal : zelmor::vpn_goal::all)
    EXPECT_EQ(zelmor::vpn_goal::fromName(zelmor::vpn_goal::name(goal)), goal);
  // Pins both ends of the list, so a reordering that moves either one fails here.
  EXPECT_EQ(zelmor::vpn_goal::name(zelmor::vpn_goal::all.front()), QStringLiteral("wifi"));
  EXPECT_EQ(zelmor::vpn_goal::name(zelmor::vpn_goal::all.back()), QStringLiteral("privacy"));
  EXPECT_EQ(zelmor::vpn_goal::titleKey(VpnGoal::wifi), QStringLiteral("Goal.wifi.title"));
  EXPECT_EQ(zelmor::vpn_goal::subtitleKey(VpnGoal::travel), QStringLiteral("Android.goal.travel.subtitle"));
  EXPECT_EQ(zelmor::vpn_goal::feedbackKey(VpnGoal::unblock), QStringLiteral("Goal.unblock.feedback"));
  EXPECT_EQ(zelmor::vpn_goal::colour(VpnGoal::gaming), 0xFFED453Du);
}

}  // namespace

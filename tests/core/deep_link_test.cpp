/*
 * Checks how the app's links are parsed, accepted and handed on. The link, funnel and preferences
 * modules keep process-wide state, so the fixture resets them around each test and keeps the
 * preferences in a temporary folder. A link enters through receive, may then wait as the pending
 * one, and leaves through takePending, here called by a registered follower.
 */
#include "core/deep_link.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/funnel.h"
#include "core/platform/preferences.h"

namespace {

using zelmor::DeepLink;
using zelmor::Funnel;
using zelmor::Preferences;
namespace deep_link = zelmor::deep_link;

class DeepLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    Funnel::resetForTesting();
    Funnel::load();
    deep_link::resetForTesting();
  }
  void TearDown() override {
    deep_link::resetForTesting();
    Funnel::resetForTesting();
    Preferences::resetForTesting();
  }

  // receive keeps a link only after both answers, so a test that expects a pending link calls this
  // first.
  static void answerEverything() {
    Funnel::setConsented(true);
    Funnel::setOnboardingPassed(true);
  }

  QTemporaryDir _dir;
};

TEST_F(DeepLinkTest, ParseTakesTheHostInLowerCaseAndOpensAnythingElse) {
  // Only the lower-cased host counts, so "Modes/extra?x=1" is modes whatever follows it.
  // "doubleHop" becomes "doublehop", which is not the known word "double", and "zelmor:servers"
  // has no host because its text is a path.
  const std::pair<const char*, DeepLink> cases[] = {
      {"zelmor://servers", DeepLink::servers},
      {"zelmor://SERVERS", DeepLink::servers},
      {"zelmor://double", DeepLink::doubleHop},
      {"zelmor://Modes/extra?x=1", DeepLink::modes},
      {"zelmor://appearance", DeepLink::appearance},
      {"zelmor://doubleHop", DeepLink::open},
      {"zelmor://nowhere", DeepLink::open},
      {"zelmor:servers", DeepLink::open},
      {"zelmor://", DeepLink::open},
  };
  for (const auto& [uri, link] : cases)
    EXPECT_EQ(deep_link::parse(QUrl(QString::fromLatin1(uri))), link) << uri;
}

TEST_F(DeepLinkTest, ReceiveTakesOnlyTheAppsSchemeAndDropsLinksBeforeTheFirstRunAnswers) {
  EXPECT_FALSE(deep_link::receive(QUrl(QStringLiteral("https://servers"))));
  // The result tells whether the scheme was the app's, not whether the link was kept: this gives
  // true and still leaves nothing pending.
  EXPECT_TRUE(deep_link::receive(QUrl(QStringLiteral("zelmor://servers"))));  // before consent
  EXPECT_FALSE(deep_link::pending());
  Funnel::setConsented(true);
  EXPECT_TRUE(deep_link::receive(QUrl(QStringLiteral("zelmor://servers"))));  // before onboarding
  EXPECT_FALSE(deep_link::pending());

  Funnel::setOnboardingPassed(true);
  EXPECT_TRUE(deep_link::receive(QUrl(QStringLiteral("ZELMOR://SERVERS"))));
  EXPECT_EQ(deep_link::pending(), DeepLink::servers);
  EXPECT_FALSE(deep_link::receive(QUrl(QStringLiteral("zelmorx://modes"))));
  EXPECT_EQ(deep_link::pending(), DeepLink::servers);
  // An unknown host replaces the pending link with open, whereas the foreign scheme above left it
  // untouched.
  EXPECT_TRUE(deep_link::receive(QUrl(QStringLiteral("zelmor://unknown"))));
  EXPECT_EQ(deep_link::pending(), DeepLink::open);
}

TEST_F(DeepLinkTest, TheFollowerIsToldOnceAndClearsTheLink) {
  answerEverything();
  std::vector<std::optional<DeepLink>> followed;
  // The follower runs inside receive, so the vector is filled by the time receive returns.
  deep_link::setFollower([&] { followed.push_back(deep_link::takePending()); });
  EXPECT_TRUE(deep_link::receive(QUrl(QStringLiteral("zelmor://streak"))));
  EXPECT_EQ(followed, (std::vector<std::optional<DeepLink>>{DeepLink::streak}));
  EXPECT_FALSE(deep_link::pending());

  // Once the home screen has gone, the link waits for the next one.
  deep_link::clearFollower();
  EXPECT_TRUE(deep_link::receive(QUrl(QStringLiteral("zelmor://language"))));
  EXPECT_EQ(followed.size(), 1u);
  EXPECT_EQ(deep_link::pending(), DeepLink::language);
}

}  // namespace

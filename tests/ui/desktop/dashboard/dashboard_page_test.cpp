/*
 * Tests the dashboard's greeting and weekday helpers, then the page itself: its statistics,
 * badges, checkup ring, switches, place chip and tools. The fixture builds the page on the first
 * call of page(), and texts(), badges(), ring() and switchAt() go through it, so statistics are
 * seeded before any of them is used. Changing a setting can rebuild parts of the page. The tests
 * therefore look their widgets up again for each check instead of keeping pointers across a click.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include "core/analytics/analytics.h"
#include "core/protection_stats.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/desktop/dashboard/badge_tile.h"
#include "ui/desktop/dashboard/checkup_ring.h"
#include "ui/desktop/dashboard/dashboard_facts.h"
#include "ui/desktop/dashboard/dashboard_hero.h"
#include "ui/desktop/dashboard/day_mark.h"
#include "ui/desktop/dashboard/place_chip.h"
#include "ui/desktop/dashboard/switch_line.h"
#include "ui/desktop/dashboard/tool_tile.h"
#include "ui/desktop/dashboard_page.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/live_traffic.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class DashboardPageTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // The statistics are static, so what an earlier test left in memory is dropped before they are
    // loaded again.
    ProtectionStats::resetForTesting();
    ProtectionStats::load();
  }

  void TearDown() override {
    // The widgets go first because the scope below the root refers to the traffic object, and the
    // base fixture with the controller goes last. The page is a child of the root and is deleted
    // with it.
    _root.reset();
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    ProtectionStats::resetForTesting();
    ConnectionFixture::TearDown();
  }

  DashboardPage& page() {
    if (!_root) {
      _traffic = std::make_unique<LiveTraffic>(controller());
      _root = std::make_unique<QWidget>();
      _root->resize(1200, 780);
      // The page is given nothing but its parent. The controller and the traffic object are handed
      // to the scope under the same root, so the scope is made before the page.
      new DesktopScope(_root.get(), controller(), nullptr, *_traffic);
      _page = new DashboardPage(_root.get());
      _page->resize(1200, 780);
      _root->show();
    }
    return *_page;
  }

  QStringList texts() {
    QStringList all;
    for (const StyledText* text : page().findChildren<StyledText*>())
      all << text->text();
    return all;
  }
  std::vector<BadgeTile*> badges() {
    auto list = page().findChildren<BadgeTile*>();
    return {list.begin(), list.end()};
  }
  QString ring() { return page().findChild<CheckupRing*>()->label(); }
  // The index is the position of the line in the page: 0 is reconnect, 2 the kill switch and 3 the
  // consent to analytics. Adding or moving a line shifts these numbers.
  DSwitch* switchAt(int index) { return page().findChildren<SwitchLine*>().at(index)->toggle(); }

  // Declared before the root, so even without TearDown the widgets would be destroyed before the
  // traffic object they use.
  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<QWidget> _root;
  DashboardPage* _page = nullptr;
};

TEST(DashboardFacts, TheGreetingFollowsTheLocalHourAndDayInitialsAreUpperCaseLetters) {
  // The first and last hour of each part of the day: night 0 to 4, morning 5 to 11, afternoon 12
  // to 17, evening 18 to 23.
  const std::vector<std::pair<int, QString>> hours = {
      {0, L10n::dashboardGreetingNight()},      {4, L10n::dashboardGreetingNight()},
      {5, L10n::dashboardGreetingMorning()},    {11, L10n::dashboardGreetingMorning()},
      {12, L10n::dashboardGreetingAfternoon()}, {17, L10n::dashboardGreetingAfternoon()},
      {18, L10n::dashboardGreetingEvening()},   {23, L10n::dashboardGreetingEvening()},
  };
  for (const auto& [hour, text] : hours)
    EXPECT_EQ(dashboard_facts::greeting(hour), text) << hour;
  // The initial comes from the day's name in the given language: Wednesday is Mittwoch in German,
  // hence M. Russian writes day names in lower case, so the capital shows that the letter is
  // converted.
  EXPECT_EQ(dashboard_facts::dayInitial(Qt::Monday, QLocale(QStringLiteral("en"))), QStringLiteral("M"));
  EXPECT_EQ(dashboard_facts::dayInitial(Qt::Wednesday, QLocale(QStringLiteral("de"))), QStringLiteral("M"));
  EXPECT_EQ(dashboard_facts::dayInitial(Qt::Friday, QLocale(QStringLiteral("ru"))), QStringLiteral("П"));
}

TEST_F(DashboardPageTest, TheHeroGreetsByTheClocksLocalHourAtTheEdgesOfEachPart) {
  const std::vector<std::pair<QTime, QString>> times = {
      {QTime(4, 59), L10n::dashboardGreetingNight()},      {QTime(5, 0), L10n::dashboardGreetingMorning()},
      {QTime(11, 59), L10n::dashboardGreetingMorning()},   {QTime(12, 0), L10n::dashboardGreetingAfternoon()},
      {QTime(17, 59), L10n::dashboardGreetingAfternoon()}, {QTime(18, 0), L10n::dashboardGreetingEvening()},
  };
  for (const auto& [time, text] : times) {
    // Set as local time, so the hour the hero sees is the same in whatever time zone the test
    // runs.
    _clock.setNow(QDateTime(QDate(2026, 3, 4), time, Qt::LocalTime));
    // The hero is built alone, anew for each time. The previous one ended with its pass of the
    // loop, so the traffic object it used can be replaced here.
    DashboardHero hero(controller(), *(_traffic = std::make_unique<LiveTraffic>(controller())), [] {});
    QStringList shown;
    for (const StyledText* line : hero.findChildren<StyledText*>())
      shown << line->text();
    EXPECT_TRUE(shown.contains(text)) << time.toString().toStdString();
  }
}

TEST_F(DashboardPageTest, AFreshInstallShowsNoStreakEmptyDaysLockedBadgesAndHalfTheCheckup) {
  const QStringList shown = texts();
  EXPECT_TRUE(shown.contains(QStringLiteral("0")));
  EXPECT_TRUE(shown.contains(L10n::dashboardStreakStart()));
  EXPECT_TRUE(shown.contains(L10n::dashboardGoal(0)));
  EXPECT_TRUE(shown.contains(L10n::dashboardAchievementsCount(0, 5)));
  const auto days = page().findChildren<DayMark*>();
  ASSERT_EQ(days.size(), 7);
  for (const DayMark* day : days)
    EXPECT_FALSE(day->isProtectedDay());
  EXPECT_EQ(days.front()->initial(), QStringLiteral("M")) << "the week starts on Monday";
  ASSERT_EQ(badges().size(), 5u);
  for (const BadgeTile* badge : badges())
    EXPECT_FALSE(badge->isEarned());
  // Two of the four checkup points are met, at 25% each.
  EXPECT_EQ(ring(), QStringLiteral("50%")) << "reconnect and connect-on-launch are on by default";
}

TEST_F(DashboardPageTest, SeededStatisticsEarnTheBadgesAtTheirExactThresholds) {
  Preferences::setInt(QStringLiteral("stats.sessions"), 4);
  // 36000 seconds are exactly 10 hours; together with 4 sessions, 1e9 bytes and a best streak of 3
  // they earn four of the five badges.
  Preferences::setReal(QStringLiteral("stats.totalSeconds"), 36000);
  Preferences::setReal(QStringLiteral("stats.totalBytes"), 1e9);
  // Three days in a row, long ago: the best streak is 3, the current one 0.
  Preferences::setText(QStringLiteral("stats.daily"),
                       QStringLiteral(R"({"2026-02-01":60,"2026-02-02":60,"2026-02-03":60})"));
  // SetUp() has already loaded the statistics, so the seeded values count only after a reset and a
  // second load, before the page is built.
  ProtectionStats::resetForTesting();
  ProtectionStats::load();
  ASSERT_EQ(ProtectionStats::bestStreak(), 3);

  std::vector<bool> earned;
  for (const BadgeTile* badge : badges())
    earned.push_back(badge->isEarned());
  EXPECT_EQ(earned, (std::vector<bool>{true, true, false, true, true}));
  EXPECT_TRUE(texts().contains(L10n::dashboardAchievementsCount(4, 5)));
}

TEST_F(DashboardPageTest, SwitchesWriteTheirSettingAndTheCheckupFollowsAtOnce) {
  page();
  QSignalSpy changes(&DesktopSettings::changed(), &ChangeCounter::valueChanged);
  // The kill switch adds its 25% to the 50% of a fresh install; switching reconnect off below
  // takes 25% away again.
  QTest::mouseClick(switchAt(2), Qt::LeftButton);
  EXPECT_TRUE(DesktopSettings::killSwitch());
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.killSwitch")), true);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(ring(), QStringLiteral("75%"));
  EXPECT_TRUE(switchAt(2)->value()) << "the rebuilt switch shows the new value";

  QTest::mouseClick(switchAt(0), Qt::LeftButton);
  EXPECT_FALSE(DesktopSettings::reconnect());
  EXPECT_EQ(ring(), QStringLiteral("50%"));

  // The click can only withdraw a consent that is there, so the starting state is asserted first.
  ASSERT_TRUE(Analytics::allowed());
  QTest::mouseClick(switchAt(3), Qt::LeftButton);
  EXPECT_FALSE(Analytics::allowed());
  EXPECT_EQ(changes.count(), 3) << "the page raises the settings counter for the consent";
  EXPECT_FALSE(switchAt(3)->value()) << "redrawn although no desktop setting changed";
}

TEST_F(DashboardPageTest, ThePlaceChipFollowsTheConnectionAndHasNoEffectWhileProtected) {
  // An empty list and no selection leave the hero without a server, so the chip pointer is null
  // until one is selected below.
  list({});
  controller().select(nullptr);
  page();
  ASSERT_FALSE(controller().suggested());
  EXPECT_EQ(page().hero()->chip(), nullptr) << "no place server, no chip";

  list({server("de-1", "Berlin", {"vless"})});
  service({Start::ok()});
  // The page already exists here, so the chip must appear through the controller's change, not
  // through a new build.
  controller().select(byHost(QStringLiteral("de-1")));
  ASSERT_NE(page().hero()->chip(), nullptr);
  EXPECT_EQ(page().hero()->chip()->line(), L10n::dashboardConnect());
  EXPECT_FALSE(page().hero()->isProtected());

  connectToEnd();
  ASSERT_TRUE(page().hero()->isProtected());
  EXPECT_TRUE(texts().contains(L10n::dashboardHeroProtected(QStringLiteral("Berlin"))));
  advance(5s);
  // The line counts the time since the connection: five seconds on the fixture's clock read as
  // 00:00:05, followed by the title of the mode.
  EXPECT_EQ(page().hero()->chip()->line(),
            QStringLiteral("00:00:05 · ") + connection_mode::title(controller().mode()));
}

TEST_F(DashboardPageTest, TheSpeedToolOpensTheServersPage) {
  // The open page is static state. It is reset first so that the servers page can only come from
  // the click, and again at the end because this fixture's TearDown() doesn't do it.
  DesktopNav::resetForTesting();
  page();
  const auto tools = page().findChildren<ToolTile*>();
  ASSERT_EQ(tools.size(), 2);
  QTest::mouseClick(tools.at(1), Qt::LeftButton);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::servers);
  DesktopNav::resetForTesting();
}

}  // namespace
}  // namespace zelmor::testing

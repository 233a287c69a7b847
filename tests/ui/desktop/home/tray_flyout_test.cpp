/*
 * Drives the tray flyout through simulated clicks and a hand-set clock, then reads back what its
 * card, rows and buttons show. The fixture's scripted service decides whether a connect succeeds
 * or hangs, and the controller behind it is the state both sides share. A test puts the service,
 * server list or ping times in place first, then looks at the flyout. Clicks are judged by their
 * effect outside it: the run's recorded source, the log line, the window mode or the quit
 * callback.
 */
#include <gtest/gtest.h>

#include "l10n/l10n.h"
#include "tests/ui/desktop/home/home_fixture.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/home/quick_server_row.h"
#include "ui/desktop/home/quick_servers.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/system/window_mode.h"
#include "ui/desktop/tray_flyout_card.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class TrayFlyoutTest : public HomeFixture {
protected:
  // Lists six servers so that there are more candidates than the three picks allow. Their order
  // matters, because the expected picks follow it.
  void sixCities() {
    list({server("de-1", "Berlin", {"vless"}, "DE"), server("nl-1", "Amsterdam", {"vless"}, "NL"),
          server("fr-1", "Paris", {"vless"}, "FR"), server("gb-1", "London", {"vless"}, "GB"),
          server("us-1", "New York", {"vless"}, "US"), server("es-1", "Madrid", {"vless"}, "ES")});
  }
};

TEST_F(TrayFlyoutTest, ConnectedForAnHourItReadsTheSessionAndTheExitAddress) {
  service({Start::ok()});
  connectToEnd();
  LiveExit::setInfo(ConnectionInfo{QStringLiteral("203.0.113.9"), {}, {}, {}, {}, {}, {}});
  // 3725 s is 1 h 2 min 5 s, hence 01:02:05 below.
  _clock.setNow(_clock.now().addSecs(3725));
  TrayFlyoutCard& card = *flyout().card();
  EXPECT_EQ(card.stateText(), L10n::desktopTrayProtected());
  EXPECT_EQ(card.detail(), QStringLiteral("01:02:05 · IP 203.0.113.9"));
  EXPECT_TRUE(card.toggle()->value());
  EXPECT_EQ(card.toggle()->accessibleName(), L10n::desktopTrayOn());

  // The sampler's tick moves the time on.
  _clock.setNow(_clock.now().addSecs(1));
  // The text must end two seconds past 01:02:05: one comes from setNow above, the rest from this
  // advance, whose tick also makes the card read the time again.
  advance(LiveTraffic::sampleInterval);
  EXPECT_EQ(card.detail().left(8), QStringLiteral("01:02:07"));
}

TEST_F(TrayFlyoutTest, WhileConnectingTheSwitchIsOnReadsOffAndTurnsTheRunOffWithTheTraySource) {
  Region::setHomeInfo(ConnectionInfo{QStringLiteral("198.51.100.4"), {}, {}, {}, {}, {}, {}});
  service({Start::staysConnecting()});
  // The probe holds the connect unfinished, so the test can look at the card mid-run and later see
  // the run end through done().
  TaskProbe<> run(controller().connect());
  settle();
  ASSERT_TRUE(controller().busy());
  TrayFlyoutCard& card = *flyout().card();
  EXPECT_EQ(card.stateText(), L10n::vPNStatusConnecting());
  EXPECT_EQ(card.detail(), QStringLiteral("IP 198.51.100.4"));
  EXPECT_TRUE(card.toggle()->value());
  // The switch's position and its spoken name differ here: value() is already true while the name
  // still reads off, unlike the connected case, where both say on.
  EXPECT_EQ(card.toggle()->accessibleName(), L10n::desktopTrayOff());

  QTest::mouseClick(card.toggle(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  EXPECT_EQ(connectLines().filter(QStringLiteral("disconnect (tray) while connecting")).size(), 1);
  EXPECT_FALSE(card.toggle()->value());
  EXPECT_EQ(card.stateText(), L10n::desktopTrayNotProtected());
}

TEST_F(TrayFlyoutTest, TheSwitchConnectsWithTheTraySourceWhenDown) {
  service({Start::ok()});
  QTest::mouseClick(flyout().card()->toggle(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
  EXPECT_EQ(runsFrom(QStringLiteral("tray")), 1);
}

TEST_F(TrayFlyoutTest, WithNoServersOnlyTheLabelLiesBetweenTheCardAndTheButtons) {
  // An empty list must give a null selected row and no picks, so callers of selectedRow() have to
  // check for null.
  list({});
  EXPECT_EQ(flyout().selectedRow(), nullptr);
  EXPECT_TRUE(flyout().picks().empty());
  EXPECT_TRUE(shownTexts(flyout()).contains(L10n::desktopTrayQuick()));
}

TEST_F(TrayFlyoutTest, TheSelectedRowThenThreePicksAtMostNeverTheFastest) {
  sixCities();
  controller().select(byHost(QStringLiteral("fr-1")));
  // nl-1 is the quickest at 25 ms, so the full list has a fastest row at index 1. The flyout must
  // leave that row out, yet nl-1 itself may still appear as an ordinary pick.
  measure({{QStringLiteral("de-1"), 40ms}, {QStringLiteral("nl-1"), 25ms}, {QStringLiteral("fr-1"), 60ms}});
  ASSERT_EQ(quickServers(controller()).at(1).kind, QuickKind::fastest);
  ASSERT_NE(flyout().selectedRow(), nullptr);
  EXPECT_EQ(flyout().selectedRow()->row().kind, QuickKind::selected);
  EXPECT_TRUE(flyout().selectedRow()->isCompact());
  ASSERT_EQ(flyout().picks().size(), 3u);
  QStringList hosts;
  for (QuickServerRow* row : flyout().picks()) {
    EXPECT_NE(row->row().kind, QuickKind::fastest);
    EXPECT_TRUE(row->isCompact());
    hosts << row->row().server->hostname;
  }
  // List order with the selected fr-1 skipped gives de-1, nl-1, gb-1; us-1 and es-1 fall past the
  // limit of three.
  EXPECT_EQ(hosts, (QStringList{QStringLiteral("de-1"), QStringLiteral("nl-1"), QStringLiteral("gb-1")}));
}

TEST_F(TrayFlyoutTest, OpenShowsTheAppQuitQuitsAndSettingsOpensTheSettingsPage) {
  service();
  desktop().showFlyout();
  ASSERT_EQ(desktop().mode(), WindowMode::flyout);
  QTest::mouseClick(flyout().openButton(), Qt::LeftButton);
  EXPECT_EQ(desktop().mode(), WindowMode::app);

  // The open button has switched the mode to app, so the flyout has to be shown again before its
  // next button is tried.
  desktop().showFlyout();
  QTest::mouseClick(flyout().settingsButton(), Qt::LeftButton);
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::settings);

  int quits = 0;
  desktop().onQuit = [&quits]() -> QCoro::Task<> {
    ++quits;
    co_return;
  };
  EXPECT_EQ(flyout().quitButton()->options().kind, DButtonKind::plain);
  QTest::mouseClick(flyout().quitButton(), Qt::LeftButton);
  // onQuit is a coroutine, so pending work gets a chance to run before the count is read.
  settle();
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace zelmor::testing

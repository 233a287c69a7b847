/*
 * Builds a real navigation pane in each test, drives it through the static DesktopNav and
 * DesktopSettings, and reads back what its items and hotkey tip report. A click on an item changes
 * the page in DesktopNav, and a change there comes back to the items as selection, accent bar and
 * server count. That state outlives a test, so the fixture resets it on both sides. Fades run on a
 * manual clock, so a test sets the exact moment it looks at.
 */
#include "ui/desktop/shell/navigation_pane.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "core/servers/server_catalog.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/manual_clock.h"
#include "tests/ui/theme_guard.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/shell/hotkey_tip.h"
#include "ui/desktop/shell/nav_item.h"
#include "ui/palette.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class NavigationPaneTest : public ::testing::Test {
protected:
  void SetUp() override {
    Preferences::resetForTesting(_folder.filePath(QStringLiteral("preferences.json")));
    ServerCatalog::resetForTesting();
    DesktopSettings::resetForTesting();
    DesktopSettings::load();
    DesktopNav::resetForTesting();
  }
  void TearDown() override {
    DesktopNav::resetForTesting();
    ServerCatalog::resetForTesting();
    DesktopSettings::resetForTesting();
  }

  // Stores a JSON array of `count` servers, named de-0 up to de-(count - 1), and loads the catalog
  // from it again; a count of 0 stores an empty array.
  static void storeServers(int count) {
    QString list = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
      if (i) list += u',';
      list += QStringLiteral(R"({"hostname":"de-%1","country":"DE","location":"Berlin",)"
                             R"("vless":{"port":443,"uuid":"u","sni":"s.example","publicKey":"k"}})")
                  .arg(i);
    }
    Preferences::setText(QStringLiteral("servers.list"), list + u']');
    ServerCatalog::resetForTesting();
    ServerCatalog::load();
  }

  AppTestFolder _folder;
  ThemeGuard _guard;
  ManualClock _clock;
};

TEST_F(NavigationPaneTest, EveryPageInOrderAndATapShowsIt) {
  NavigationPane pane;
  EXPECT_EQ(pane.width(), NavigationPane::paneWidth);
  for (const DesktopPage page : allDesktopPages) {
    NavItem* item = pane.item(page);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), desktopPageTitle(page));
    EXPECT_EQ(item->isSelected(), page == DesktopPage::home);
  }
  NavItem* dashboard = pane.item(DesktopPage::dashboard);
  // The pane is never shown here, so the item is sized by hand to give the click at (20, 10)
  // something to land on.
  dashboard->resize(200, NavItem::itemHeight);
  QTest::mouseClick(dashboard, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  EXPECT_EQ(DesktopNav::page(), DesktopPage::dashboard);
  EXPECT_TRUE(dashboard->isSelected());
  EXPECT_FALSE(pane.item(DesktopPage::home)->isSelected());
}

TEST_F(NavigationPaneTest, TheAccentBarFadesInAndOutOver150Ms) {
  NavigationPane pane;
  NavItem* home = pane.item(DesktopPage::home);
  NavItem* servers = pane.item(DesktopPage::servers);
  EXPECT_EQ(home->barOpacity(), 1) << "the first selection shows at once";
  DesktopNav::go(DesktopPage::servers);
  // Half of the 150 ms: one bar is on its way in and the other on its way out, so both stand near
  // 0.5. The second 75 ms must end exactly on 1 and 0.
  _clock.advance(75ms);
  EXPECT_NEAR(servers->barOpacity(), 0.5, 0.01);
  EXPECT_NEAR(home->barOpacity(), 0.5, 0.01);
  _clock.advance(75ms);
  EXPECT_EQ(servers->barOpacity(), 1);
  EXPECT_EQ(home->barOpacity(), 0);
}

TEST_F(NavigationPaneTest, TheServersCountIsReadWhenThePaneRebuilds) {
  NavigationPane pane;
  NavItem* servers = pane.item(DesktopPage::servers);
  EXPECT_FALSE(servers->count()) << "no count before the list";
  storeServers(3);
  EXPECT_FALSE(servers->count()) << "read when the item is built";
  // The page change is what makes the pane read the count again. The item object survives it, as
  // the same pointer then reports 3.
  DesktopNav::go(DesktopPage::dashboard);
  EXPECT_EQ(servers->count(), 3);
  for (const DesktopPage page : allDesktopPages)
    if (page != DesktopPage::servers) {
      EXPECT_FALSE(pane.item(page)->count());
    }
}

TEST_F(NavigationPaneTest, TheSelectedLookFollowsTheTheme) {
  NavigationPane pane;
  NavItem* home = pane.item(DesktopPage::home);
  for (const auto& [choice, opacity] :
       {std::pair{AppTheme::Choice::light, 0.06}, std::pair{AppTheme::Choice::dark, 0.08}}) {
    ThemeGuard::use(choice);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&pane, &change);
    // A full second lets a colour transition finish before the background is read.
    _clock.advance(1s);
    QColor expected = Palette::ink();
    expected.setAlphaF(static_cast<float>(opacity));
    // Compared with 8 bits per channel, so 0.06 comes to an alpha of 15 and 0.08 to 20.
    EXPECT_EQ(home->background().rgba(), expected.rgba()) << "dark " << Palette::dark();
  }
}

TEST_F(NavigationPaneTest, TheHotkeyTipFollowsTheSetting) {
  NavigationPane pane;
  EXPECT_EQ(pane.hotkeyTip()->keyLabel(), QStringLiteral("Ctrl+Alt+Z"));
  // The setting is held in lower case and the tip capitalises each part; the pane stays the same
  // object throughout.
  DesktopSettings::setHotkey(QStringLiteral("ctrl+shift+v"));
  EXPECT_EQ(pane.hotkeyTip()->keyLabel(), QStringLiteral("Ctrl+Shift+V"));
}

}  // namespace
}  // namespace zelmor::testing

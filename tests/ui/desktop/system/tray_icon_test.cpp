/*
 * Exercises TrayIcon in two ways: its static helpers for the tooltip, the icon paths and the menu,
 * and a live object driven through its setters and the signals of the QSystemTrayIcon inside it.
 * The expected texts come from the same string table the icon uses, so the fixture loads English
 * before each test and clears the table afterwards. Clicks and menu choices are observed with
 * signal spies.
 */
#include "ui/desktop/system/tray_icon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoroTask>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <algorithm>

#include "l10n/strings.h"

namespace {

using zelmor::TrayIcon;

class TrayIconTest : public ::testing::Test {
protected:
  void SetUp() override {
    zelmor::Strings::resetForTesting();
    // Loading is a coroutine; waiting for it here ensures that the texts are there before the test
    // body asks for them.
    QCoro::waitFor(zelmor::Strings::load(QStringLiteral("en")));
  }
  void TearDown() override { zelmor::Strings::resetForTesting(); }
};

// A tunnel state and an optional city with the expected tooltip, where %1 stands for the protected
// text and %2 for the unprotected one.
struct TooltipCase {
  bool up;
  std::optional<const char*> city;
  const char* tooltip;
};

TEST_F(TrayIconTest, TheTooltipNamesTheProtectionAndTheCityWhenKnown) {
  const QString on = zelmor::Strings::text(QStringLiteral("Desktop.tray.protected"));
  const QString off = zelmor::Strings::text(QStringLiteral("Desktop.tray.notProtected"));
  // Guards against a lookup that hands back the key itself: the same text would then stand on both
  // sides of the comparison and the rows would pass without any translation.
  ASSERT_NE(on, QStringLiteral("Desktop.tray.protected"));
  const std::vector<TooltipCase> cases = {
      {true, "Amsterdam", "Zelmor · %1 · Amsterdam"},
      {true, std::nullopt, "Zelmor · %1"},  // a tunnel left up by an earlier run: no server known
      {false, "Amsterdam", "Zelmor · %2"},
      {false, std::nullopt, "Zelmor · %2"},
  };
  for (const TooltipCase& c : cases) {
    std::optional<QString> city;
    if (c.city) city = QString::fromUtf8(*c.city);
    QString expected = QString::fromUtf8(c.tooltip);
    // Done with replace and not arg, because each row holds only one of the two marks.
    // QString::arg fills the lowest-numbered mark present, so a first arg(on) would land in a
    // row's %2.
    expected.replace(QStringLiteral("%1"), on).replace(QStringLiteral("%2"), off);
    EXPECT_EQ(TrayIcon::tooltipFor(c.up, city), expected);
  }
}

TEST_F(TrayIconTest, TheIconFilesAreMultiSizeIcos) {
  for (const bool up : {true, false}) {
    QImageReader reader(TrayIcon::iconPath(up));
    ASSERT_EQ(reader.format(), QByteArray("ico")) << reader.errorString().toStdString();
    QList<int> widths;
    for (int i = 0; i < reader.imageCount(); ++i) {
      // An ICO file holds several pictures; each has to be selected before read decodes it.
      ASSERT_TRUE(reader.jumpToImage(i));
      widths.append(reader.read().width());
    }
    // Sorted so that the order of the pictures within the file does not matter, only the set of
    // sizes.
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (QList<int>{16, 20, 24, 32, 48, 64, 256}));
  }
}

TEST_F(TrayIconTest, FollowsTheTunnelAndKeepsItsMenuItemsWhenRefreshed) {
  TrayIcon tray;
  EXPECT_EQ(tray.currentIconPath(), TrayIcon::iconPath(false));
  tray.setTunnelUp(true);
  EXPECT_EQ(tray.currentIconPath(), QStringLiteral(":/assets/tray/tray_on.ico"));
  tray.setToolTip(TrayIcon::tooltipFor(true, QStringLiteral("Rome")));
  EXPECT_TRUE(tray.toolTip().endsWith(QStringLiteral(" · Rome")));

  tray.setMenuItems(TrayIcon::menuFor(false));
  QAction* toggle = tray.actionFor(QStringLiteral("toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), zelmor::Strings::text(QStringLiteral("VPN.connect")));
  // Keeps the action pointers to compare them after the refresh. The five are the four keyed items
  // and the separator at index 1.
  const QList<QAction*> before = tray.menu()->actions();
  ASSERT_EQ(before.size(), 5);
  EXPECT_TRUE(before[1]->isSeparator());
  EXPECT_FALSE(before[1]->isEnabled());

  tray.setMenuItems(TrayIcon::menuFor(true));
  // Compares pointers, so a menu rebuilt with equal texts would fail. The toggle pointer taken
  // earlier also stays usable for the next check.
  EXPECT_EQ(tray.menu()->actions(), before) << "the same items, changed in place";
  EXPECT_EQ(toggle->text(), zelmor::Strings::text(QStringLiteral("VPN.disconnect")));

  QSignalSpy clicks(&tray, &TrayIcon::menuItemClicked);
  for (const char* key : {"toggle", "open", "logs", "quit"})
    tray.actionFor(QString::fromLatin1(key))->trigger();
  ASSERT_EQ(clicks.size(), 4);
  // Each spy entry is the argument list of one emission, so [0][0] is the key sent with the first
  // click. The entries follow the order of the triggers above.
  EXPECT_EQ(clicks[0][0].toString(), QStringLiteral("toggle"));
  EXPECT_EQ(clicks[3][0].toString(), QStringLiteral("quit"));
}

TEST_F(TrayIconTest, ALeftClickAsksForTheFlyoutOtherButtonsDoNot) {
  TrayIcon tray;
  QSignalSpy clicks(&tray, &TrayIcon::clicked);
  // Qt signals are public functions, so the test emits them on the inner icon itself and needs no
  // click in a real tray.
  emit tray.systemTrayIcon()->activated(QSystemTrayIcon::Context);
  emit tray.systemTrayIcon()->activated(QSystemTrayIcon::MiddleClick);
  EXPECT_EQ(clicks.size(), 0);
  emit tray.systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(clicks.size(), 1);
  // A second press soon after the first arrives as a double click: it is a click all the same.
  emit tray.systemTrayIcon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(clicks.size(), 2);
}

}  // namespace

/*
 * Runs the servers page inside the real shell and drives it with key presses, to check which of
 * the two handles each shortcut and who holds the focus. Each test starts the app, activates the
 * window and opens the page with Ctrl+2, in that order, since key presses need a focused widget.
 * Outcomes are read from the connection log, the preferences and the navigation state.
 */
#include <gtest/gtest.h>

#include "core/servers/server_shortlist.h"
#include "tests/ui/desktop/shell/shell_fixture.h"
#include "ui/desktop/servers_page.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// The servers page as the shell shows it, driven by the keyboard alone.
class ServersInShellTest : public ShellFixture {
protected:
  // The app's window active with the keyboard in the shell, as after a click into it.
  void activate() {
    QApplication::setActiveWindow(_app->window());
    shell()->setFocus(Qt::MouseFocusReason);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
  }

  // Gives null when the shell holds no such page, so callers assert the result before they use it.
  ServersPage* showServers() {
    press(Qt::Key_2);
    advance(1s);  // past the pages' cross-fade
    return shell()->findChild<ServersPage*>();
  }
};

TEST_F(ServersInShellTest, CtrlTwoThenEnterConnectsToTheInspectedServerAndCtrlDTogglesItsFavourite) {
  service({Start::ok()});
  start();
  ASSERT_NE(shell(), nullptr);
  activate();
  ServersPage* page = showServers();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->inspected(), nullptr);
  ASSERT_NE(app().suggested(), nullptr);
  EXPECT_EQ(page->inspected()->location, app().suggested()->location)
      << "a fresh start: the suggested server";
  EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page);

  // The modifier is named because this fixture's press holds Ctrl unless told otherwise.
  press(Qt::Key_Return, Qt::NoModifier);
  ASSERT_TRUE(runUntil([&] { return tunnelUp(app()); }));
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 1);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("city"));
  EXPECT_EQ(ServerShortlist::recents().value(0), QStringLiteral("Berlin"));

  // The favourite is stored by location, so the list holds "Berlin" rather than a hostname.
  press(Qt::Key_D);
  EXPECT_EQ(Preferences::textListValue(QStringLiteral("servers.favorites")),
            QStringList{QStringLiteral("Berlin")});
  press(Qt::Key_D);
  EXPECT_EQ(Preferences::textListValue(QStringLiteral("servers.favorites")), QStringList{});
}

TEST_F(ServersInShellTest, CtrlROnThePageIsTheShellsRetryAndNoPingCheck) {
  service({Start::ok()});
  start();
  activate();
  ASSERT_NE(showServers(), nullptr);
  // Attempts made before the key press are counted first; the later comparison then shows just
  // what Ctrl+R added.
  const std::size_t probes = _tcp->attempts().size();
  press(Qt::Key_R);
  ASSERT_TRUE(runUntil([&] { return tunnelUp(app()); }));
  EXPECT_EQ(runsFrom(QStringLiteral("retry")), 1);
  // The retry is the sole run in the log, so the key was not handled twice.
  EXPECT_EQ(static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN")).size()), 1);
  EXPECT_EQ(_tcp->attempts().size(), probes) << "no latency probe";
}

TEST_F(ServersInShellTest, LeavingThePageHandsTheKeyboardBackToTheShell) {
  service();
  start();
  activate();
  ServersPage* page = showServers();
  ASSERT_NE(page, nullptr);
  // The page itself has the focus here, so leaving it must move the focus, or key presses would go
  // to a page no longer shown.
  ASSERT_EQ(QApplication::focusWidget(), page);
  press(Qt::Key_1);
  advance(1s);
  ASSERT_EQ(DesktopNav::page(), DesktopPage::home);
  EXPECT_EQ(QApplication::focusWidget(), shell());
  press(Qt::Key_2);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::servers) << "the window's keys still work";
}

}  // namespace
}  // namespace zelmor::testing

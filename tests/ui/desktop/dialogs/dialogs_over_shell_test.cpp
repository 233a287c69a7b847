/*
 * Drives the real shell by key presses and checks that its window-wide keys rest while the
 * palette, the close question or the hotkey recorder is open. Each test starts the service and
 * then the shell, and a press without a modifier argument stands for the Ctrl combination, which
 * is why Escape names Qt::NoModifier.
 */
#include <gtest/gtest.h>

#include "tests/support/task_probe.h"
#include "tests/ui/desktop/shell/shell_fixture.h"
#include "ui/desktop/command_palette.h"
#include "ui/desktop/dialogs/close_choice.h"
#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/settings_page.h"

namespace zelmor::testing {
namespace {

// The palette and the frame over the real shell: its window-wide keys do nothing while either is
// open and work again once it closed.
class DialogsOverShellTest : public ShellFixture {
protected:
  // An overlay that fades out is still a child of the window, so only those not closing count and
  // the number drops as soon as a close begins.
  int openOverlays() const {
    int count = 0;
    for (const DesktopOverlay* overlay : _app->window()->findChildren<DesktopOverlay*>())
      count += overlay->isClosing() ? 0 : 1;
    return count;
  }
};

TEST_F(DialogsOverShellTest, CtrlKOpensThePaletteOnceAndThePageKeysWaitUntilItCloses) {
  service();
  start();
  press(Qt::Key_K);
  ASSERT_EQ(openOverlays(), 1);
  ASSERT_NE(_app->window()->findChild<CommandPalette*>(), nullptr);
  press(Qt::Key_2);
  press(Qt::Key_K);
  press(Qt::Key_F);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::home);
  EXPECT_EQ(openOverlays(), 1);
  press(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_EQ(openOverlays(), 0);
  press(Qt::Key_2);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::servers);
}

TEST_F(DialogsOverShellTest, WhileTheCloseQuestionIsOpenCtrl2AndCtrlKDoNothing) {
  service();
  start();
  _app->window()->close();
  settle();
  ASSERT_NE(_app->window()->findChild<CloseChoice*>(), nullptr);
  press(Qt::Key_2);
  press(Qt::Key_K);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::home);
  EXPECT_EQ(_app->window()->findChild<CommandPalette*>(), nullptr);
  EXPECT_EQ(openOverlays(), 1);
  press(Qt::Key_Escape, Qt::NoModifier);
  settle();
  EXPECT_EQ(openOverlays(), 0);
  EXPECT_TRUE(_app->window()->isVisible());
  // Escape leaves the question unanswered: the window stays and no value at all is stored, not
  // even a false one.
  EXPECT_FALSE(Preferences::boolValue(QStringLiteral("desktop.closeAsked")).has_value());
}

TEST_F(DialogsOverShellTest, TheRecorderOverTheShellRecordsCtrlKAndCtrlQInsteadOfRunningThem) {
  service();
  start();
  // The page is opened before the recorder, which would otherwise take Ctrl+6 as a combination.
  press(Qt::Key_6);
  ASSERT_EQ(DesktopNav::page(), DesktopPage::settings);
  auto* settings = _app->window()->findChild<SettingsPage*>();
  ASSERT_NE(settings, nullptr);
  TaskProbe<> recording(settings->recordHotkey());
  settle();
  ASSERT_EQ(openOverlays(), 1);
  // The first combination does not end the recording at once, so Ctrl+Q pressed right after it
  // replaces Ctrl+K as the result.
  press(Qt::Key_K);
  EXPECT_EQ(_app->window()->findChild<CommandPalette*>(), nullptr) << "recorded, no palette";
  press(Qt::Key_Q);
  ASSERT_TRUE(runUntil([&] { return recording.done(); }));
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+q")) << "the second combination within 350 ms";
  EXPECT_TRUE(_app->window()->isVisible()) << "the app stays";
  EXPECT_EQ(DesktopNav::page(), DesktopPage::settings);
}

}  // namespace
}  // namespace zelmor::testing

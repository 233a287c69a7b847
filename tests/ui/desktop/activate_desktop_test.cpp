/*
 * Calls activateDesktop() on a desktop that is not started, hidden, minimised or in flyout mode,
 * and checks the window afterwards. The fixture starts the window, and the call finds it without
 * being handed it.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "tests/ui/desktop/system/desktop_window_fixture.h"
#include "ui/desktop/run_desktop.h"

namespace zelmor::testing {
namespace {

// A second start's request, as the first instance answers it.
using ActivateDesktop = DesktopWindowFixture;

TEST_F(ActivateDesktop, ARequestBeforeTheWindowExistsIsDroppedNotKept) {
  activateDesktop();
  QWidget& window = start(/*hidden=*/true);
  // Lets queued events run, so that an early request that was merely postponed would show the
  // window here and fail the test.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isVisible()) << "an early request showed the window started in the tray";

  activateDesktop();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(ActivateDesktop, RestoresAMinimisedWindow) {
  QWidget& window = start();
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  activateDesktop();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
}

TEST_F(ActivateDesktop, TurnsTheTrayFlyoutIntoTheAppWindow) {
  start();
  desktop().showFlyout();
  ASSERT_EQ(desktop().mode(), WindowMode::flyout);
  activateDesktop();
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  EXPECT_TRUE(_window->isVisible());
}

}  // namespace
}  // namespace zelmor::testing

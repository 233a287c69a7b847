/*
 * Drives a real widget through close, show, hide, minimise and focus events, then reads back
 * geometry, mode, visibility and emitted signals. The fixture gives each test fresh preferences
 * and a reset controller singleton; start() then makes the widget and hands it over. Tray host and
 * work area come from hooks that read the fixture's members when called, so a test may change them
 * after SetUp. Delays run on a manual clock, so the 400 ms and 3 s limits are tested to the
 * millisecond without waiting.
 */
#include "ui/desktop/system/desktop_window.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include "core/runtime/completion.h"
#include "tests/support/task_probe.h"
#include "tests/ui/desktop/system/desktop_window_fixture.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

using DesktopWindowTest = DesktopWindowFixture;

// What a close leads to. toTray and flyoutHidden both hide the window, but only toTray runs
// onClosedToTray, and flyoutHidden also returns the mode to app.
enum class Outcome { stays, toTray, quits, flyoutHidden };

// The first four fields are the input; asked and outcome are what must follow from them.
struct CloseCase {
  WindowMode mode;
  bool closeAsked;
  std::optional<bool> answer;
  bool closeToTray;
  bool asked;
  Outcome outcome;
};

std::string nameOf(const CloseCase& row) {
  // Indexed by the enum's value, so the order here must match WindowMode. The first table row
  // reads "app first-time answer=tray closeToTray".
  const char* modes[] = {"app", "wizard", "flyout"};
  return std::string(modes[static_cast<int>(row.mode)]) + (row.closeAsked ? " asked-before" : " first-time") +
         " answer=" + (row.answer ? (*row.answer ? "tray" : "quit") : "null") +
         (row.closeToTray ? " closeToTray" : " quitOnClose");
}

// Builds 36 rows: 12 for the application window and 2 x 2 x 3 x 2 = 24 for the other modes. On a
// first close, a null answer keeps the window open, false quits whatever the setting, and true
// lets the setting decide, so with closeToTray false it still quits. Once the question has been
// asked, the answer column must have no effect.
std::vector<CloseCase> closeTable() {
  // The application window: the question only while no choice was stored.
  std::vector<CloseCase> rows = {
      {WindowMode::app, false, true, true, true, Outcome::toTray},
      {WindowMode::app, false, true, false, true, Outcome::quits},
      {WindowMode::app, false, false, true, true, Outcome::quits},
      {WindowMode::app, false, false, false, true, Outcome::quits},
      {WindowMode::app, false, std::nullopt, true, true, Outcome::stays},
      {WindowMode::app, false, std::nullopt, false, true, Outcome::stays},
      {WindowMode::app, true, true, true, false, Outcome::toTray},
      {WindowMode::app, true, true, false, false, Outcome::quits},
      {WindowMode::app, true, false, true, false, Outcome::toTray},
      {WindowMode::app, true, false, false, false, Outcome::quits},
      {WindowMode::app, true, std::nullopt, true, false, Outcome::toTray},
      {WindowMode::app, true, std::nullopt, false, false, Outcome::quits},
  };
  // The wizard hides to the tray and the flyout only hides, whatever was asked or set.
  for (const WindowMode mode : {WindowMode::wizard, WindowMode::flyout})
    for (const bool asked : {false, true})
      for (const std::optional<bool> answer :
           {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()})
        for (const bool toTray : {true, false})
          rows.push_back({mode, asked, answer, toTray, false,
                          mode == WindowMode::wizard ? Outcome::toTray : Outcome::flyoutHidden});
  return rows;
}

TEST_F(DesktopWindowTest, TheSystemCloseFollowsModeStoredChoiceAnswerAndSetting) {
  for (const CloseCase& row : closeTable()) {
    SCOPED_TRACE(nameOf(row));
    // The framework calls SetUp once per test, so each row rebuilds the fixture by hand. The order
    // matters: TearDown deletes the last row's window and resets the controller before SetUp
    // installs new hooks.
    TearDown();
    SetUp();
    if (row.closeAsked) DesktopSettings::setCloseAsked(true);
    DesktopSettings::setCloseToTray(row.closeToTray);
    int questions = 0;
    // The answer is copied into the closure and returned without suspending, so the question is
    // settled within window.close() and the checks can follow directly.
    desktop().onCloseAsk = [&, answer = row.answer]() -> QCoro::Task<std::optional<bool>> {
      ++questions;
      co_return answer;
    };
    QWidget& window = start(false, row.mode == WindowMode::wizard);
    if (row.mode == WindowMode::flyout) desktop().showFlyout();
    ASSERT_EQ(desktop().mode(), row.mode);
    QSignalSpy finished(&desktop(), &DesktopWindow::finished);

    window.close();  // what Alt+F4 and the title bar's close send

    EXPECT_EQ(questions, row.asked ? 1 : 0);
    switch (row.outcome) {
      case Outcome::stays:
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(_closedToTray, 0);
        break;
      case Outcome::toTray:
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_FALSE(desktop().visible());
        EXPECT_EQ(_closedToTray, 1);
        EXPECT_EQ(finished.count(), 0);
        break;
      case Outcome::quits:
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
        // The window reference dangles from here on, so nothing later in this row may use it.
        EXPECT_TRUE(gone());
        break;
      case Outcome::flyoutHidden:
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(desktop().mode(), WindowMode::app);
        EXPECT_EQ(_closedToTray, 0);
        EXPECT_EQ(finished.count(), 0);
        break;
    }
  }
}

TEST_F(DesktopWindowTest, WithoutATrayHostEveryHideMinimisesAndTellsNoClosedToTray) {
  _trayHost = false;
  {
    SCOPED_TRACE("hidden start");
    QWidget& window = start(true, false);
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(desktop().visible());
  }
  {
    SCOPED_TRACE("close to the tray");
    TearDown();
    SetUp();
    _trayHost = false;
    // With the question marked as asked, the close goes straight to the stored setting, here its
    // default.
    DesktopSettings::setCloseAsked(true);
    QWidget& window = start();
    window.close();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(desktop().visible());
    EXPECT_EQ(_closedToTray, 0);
  }
  {
    SCOPED_TRACE("wizard close");
    TearDown();
    SetUp();
    _trayHost = false;
    QWidget& window = start(false, true);
    window.close();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_EQ(_closedToTray, 0);
  }
}

TEST_F(DesktopWindowTest, ModesSizeTheFramelessWindow) {
  _workArea = QRect(0, 0, 1920, 1040);
  QWidget& window = start(false, true);
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  // Centred in the work area: (1920 - 880) / 2 = 520 and (1040 - 580) / 2 = 230.
  EXPECT_EQ(window.geometry(), QRect(520, 230, 880, 580));
  EXPECT_EQ(desktop().minimumSize(), QSize(880, 580));
  EXPECT_FALSE(desktop().resizable());
  EXPECT_TRUE(desktop().visible());
  EXPECT_FALSE(desktop().backdrop());

  QSignalSpy modes(&desktop(), &DesktopWindow::modeChanged);
  desktop().showFlyout();  // the wizard shows itself instead
  EXPECT_EQ(desktop().mode(), WindowMode::wizard);
  desktop().toApp();
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  EXPECT_EQ(window.geometry(), QRect(360, 130, 1200, 780));
  EXPECT_EQ(desktop().minimumSize(), QSize(980, 640));
  EXPECT_TRUE(desktop().resizable());
  EXPECT_EQ(modes.count(), 1);
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(DesktopWindowTest, TheFlyoutSitsTwelvePixelsInsideTheWorkAreasCorner) {
  struct Area {
    const char* name;
    QRect workArea;
    QRect flyout;
  };
  // The corner is the lower right one: in the first row x = 1920 - 12 - 360 = 1548 and y = 1040 -
  // 12 - 452 = 576. In the last row the right edge is -1280 + 1280 = 0, so x is -372; a position
  // that left out the work area's origin would fail here.
  const std::vector<Area> areas = {
      {"taskbar at the bottom", QRect(0, 0, 1920, 1040), QRect(1548, 576, 360, 452)},
      {"taskbar at the right", QRect(0, 0, 1860, 1080), QRect(1488, 616, 360, 452)},
      {"second display left of the first", QRect(-1280, 200, 1280, 984), QRect(-372, 720, 360, 452)},
  };
  for (const Area& area : areas) {
    SCOPED_TRACE(area.name);
    TearDown();
    SetUp();
    _workArea = area.workArea;
    QWidget& window = start();
    desktop().showFlyout();
    EXPECT_EQ(desktop().mode(), WindowMode::flyout);
    EXPECT_EQ(window.geometry(), area.flyout);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(desktop().onTop());
    EXPECT_TRUE(desktop().skipTaskbar());
    EXPECT_FALSE(desktop().resizable());
    EXPECT_EQ(desktop().minimumSize(), QSize(360, 452));

    desktop().hideFlyout();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(desktop().mode(), WindowMode::app);
    EXPECT_FALSE(desktop().onTop());
    EXPECT_FALSE(desktop().skipTaskbar());
  }
}

TEST_F(DesktopWindowTest, ATrayClickWithin400MsOfAHideIsIgnored) {
  start();
  desktop().showFlyout();
  desktop().hideFlyout();  // the blur of the click that will arrive next
  // At 399 ms after the hide the click is still dropped; at exactly 400 ms it opens the flyout.
  _clock.advance(399ms);
  desktop().toggleFlyout();
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  _clock.advance(1ms);
  desktop().toggleFlyout();
  EXPECT_EQ(desktop().mode(), WindowMode::flyout);
  // The limit runs from a hide, not from a show, so this click closes the flyout at once.
  desktop().toggleFlyout();
  EXPECT_EQ(desktop().mode(), WindowMode::app);
}

TEST_F(DesktopWindowTest, BoundsAreSavedOnlyFromAShownWindowAndRestoredWhenTheFlyoutGoes) {
  QWidget& window = start();
  window.setGeometry(100, 120, 1000, 700);
  desktop().showFlyout();
  ASSERT_TRUE(desktop().savedBounds());
  EXPECT_EQ(*desktop().savedBounds(), QRect(100, 120, 1000, 700));
  desktop().hideFlyout();
  EXPECT_EQ(window.geometry(), QRect(100, 120, 1000, 700));
  EXPECT_FALSE(window.isVisible()) << "left hidden, prepared as the application window";

  _clock.advance(1s);
  desktop().showFlyout();  // from a hidden window: the saved bounds stay
  EXPECT_EQ(*desktop().savedBounds(), QRect(100, 120, 1000, 700));
  desktop().showApp();
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  EXPECT_EQ(window.geometry(), QRect(100, 120, 1000, 700));
  EXPECT_TRUE(window.isVisible());

  desktop().minimize();
  desktop().showFlyout();  // from a minimised window: the saved bounds stay
  EXPECT_EQ(*desktop().savedBounds(), QRect(100, 120, 1000, 700));
}

TEST_F(DesktopWindowTest, WithNoBoundsEverSavedTheFlyoutLeavesToTheCentredAppSize) {
  // Started hidden, so there are no shown bounds to save, and leaving the flyout falls back to
  // 1200 x 780 in the centre.
  QWidget& window = start(true, false);
  desktop().showFlyout();
  EXPECT_FALSE(desktop().savedBounds());
  desktop().hideFlyout();
  EXPECT_EQ(window.geometry(), QRect(360, 130, 1200, 780));
}

TEST_F(DesktopWindowTest, AHangingQuitHookCannotHoldTheWindowPastThreeSeconds) {
  start();
  // Nothing completes this, so the hook stays suspended and only the time limit can end the quit.
  auto never = Completion<bool>::make();
  int hookRuns = 0;
  desktop().onQuit = [&, never]() -> QCoro::Task<> {
    ++hookRuns;
    co_await wait(never);
  };
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  TaskProbe<> quit(desktop().quit());
  _clock.advance(2999ms);
  // gone() runs the pending deletes first, so this shows that none was queued for the window 1 ms
  // before the limit.
  EXPECT_FALSE(gone());
  EXPECT_FALSE(quit.done());
  _clock.advance(1ms);
  EXPECT_TRUE(quit.done());
  EXPECT_TRUE(gone());
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  EXPECT_EQ(hookRuns, 1);
}

TEST_F(DesktopWindowTest, AFailingQuitHookStillEndsTheApp) {
  start();
  desktop().onQuit = []() -> QCoro::Task<> {
    throw std::runtime_error("the service went away");
    // Not reached, but it makes the lambda a coroutine, so the exception travels in the task and
    // surfaces when that is awaited, not when the hook is called.
    co_return;
  };
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  TaskProbe<> quit(desktop().quit());
  // Done with no clock advance: a failure ends the wait at once, and the exception stops inside
  // quit().
  EXPECT_TRUE(quit.done());
  EXPECT_FALSE(quit.failed());
  EXPECT_TRUE(gone());
  EXPECT_EQ(finished.count(), 1);
}

TEST_F(DesktopWindowTest, VisibleFollowsActivationAndABlurHidesTheFlyout) {
  QWidget& window = start();
  QSignalSpy visible(&desktop(), &DesktopWindow::visibleChanged);
  QEvent deactivate(QEvent::WindowDeactivate);
  // sendEvent delivers at once and takes no ownership, so the same stack event can be sent again
  // for the flyout below.
  QCoreApplication::sendEvent(&window, &deactivate);
  EXPECT_FALSE(desktop().visible());
  EXPECT_TRUE(window.isVisible()) << "the widget stays shown; only the focus left";
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&window, &activate);
  EXPECT_TRUE(desktop().visible());
  EXPECT_EQ(visible.count(), 2);

  desktop().showFlyout();
  QCoreApplication::sendEvent(&window, &deactivate);
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(DesktopWindowTest, ReshownAfterHiddenOrMinimisedButNotAfterAFocusChange) {
  QWidget& window = start();
  // Made after start(), so the first show is not counted.
  QSignalSpy reshown(&desktop(), &DesktopWindow::reshown);
  QEvent deactivate(QEvent::WindowDeactivate);
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&window, &deactivate);
  QCoreApplication::sendEvent(&window, &activate);
  EXPECT_EQ(reshown.count(), 0);

  window.hide();
  desktop().showApp();
  EXPECT_EQ(reshown.count(), 1);
  desktop().minimize();
  desktop().showApp();
  EXPECT_EQ(reshown.count(), 2);
}

}  // namespace
}  // namespace zelmor::testing

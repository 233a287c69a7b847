// The window controller on a real X display with openbox and a trayer tray docked at the
// bottom: the forms' sizes and places as the window manager has them, moves and edge resizes by
// the pointer, and Alt+F4 through the window manager.
#include <QSignalSpy>
#include <QWindow>

#include "tests/ui/desktop/x11/desktop_window_x11_fixture.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

using DesktopWindowX11 = DesktopWindowX11Fixture;

TEST_F(DesktopWindowX11, TheAppWindowOpens1200x780CentredWithoutAFrame) {
  start();
  // centred() follows whatever work area the window manager reports, so this passes for any tray
  // size. The literal rectangle below also pins the desktop itself: (1600 - 1200) / 2 = 200 and
  // (976 - 780) / 2 = 98.
  ASSERT_TRUE(shownAt(centred(DesktopWindow::appSize)))
      << "at " << _x.geometry(_id).x() << "," << _x.geometry(_id).y();
  EXPECT_EQ(_x.geometry(_id), QRect(200, 98, 1200, 780)) << "1600 x 976 above the tray";
  EXPECT_EQ(_x.frameExtents(_id), QMargins(0, 0, 0, 0));
  const X11Observer::SizeHints hints = _x.normalHints(_id);
  EXPECT_EQ(hints.minimum, QSize(980, 640));
  // Passes with no maximum hint at all, or with one at least as wide as the screen.
  EXPECT_FALSE(hints.maximum && hints.maximum->width() < 1600) << "resizable";
  EXPECT_TRUE(desktop().visible());
}

TEST_F(DesktopWindowX11, TheWizardOpens880x580CentredAndFixed) {
  start(false, true);
  ASSERT_TRUE(shownAt(centred(DesktopWindow::wizardSize)));
  EXPECT_EQ(_x.frameExtents(_id), QMargins(0, 0, 0, 0));
  const X11Observer::SizeHints hints = _x.normalHints(_id);
  EXPECT_EQ(hints.minimum, QSize(880, 580));
  EXPECT_EQ(hints.maximum, QSize(880, 580));

  // Its border starts no resize: the press and release reach the content, the size stays.
  const QRect bounds = _x.geometry(_id);
  // right() is the last column inside the window, so the press lands one pixel further in, at x =
  // 1238 for a wizard at 360. It ends 120 px to the right, outside the window, yet the release
  // still comes here because a held button keeps the pointer with the window it was pressed in.
  // pressForWindowManager() can't be used, as it waits for a grab that must not happen.
  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("mousemove"), QString::number(bounds.right() - 1),
                                  QString::number(bounds.center().y()), QStringLiteral("mousedown"),
                                  QStringLiteral("1"), QStringLiteral("mousemove_relative"),
                                  QStringLiteral("--"), QStringLiteral("120"), QStringLiteral("0"),
                                  QStringLiteral("mouseup"), QStringLiteral("1")}),
            0);
  // The release is the last event of the sequence, so once it is counted the press count and the
  // size can be read without further waiting.
  ASSERT_TRUE(runUntil([this] { return _content->releases == 1; }));
  EXPECT_EQ(_content->presses, 1);
  EXPECT_EQ(_x.geometry(_id), bounds);
}

TEST_F(DesktopWindowX11, ADragOnTheTitleAreaMovesTheWindow) {
  start();
  ASSERT_TRUE(shownAt(centred(DesktopWindow::appSize)));
  const QRect before = _x.geometry(_id);
  // From (200, 98) this is screen point (800, 118), halfway down the 40 px strip and away from the
  // resize borders.
  ASSERT_TRUE(pressForWindowManager(before.topLeft() + QPoint(600, PointerContent::titleHeight / 2)));
  EXPECT_EQ(_content->stripPresses(), 1);
  ASSERT_TRUE(dragBy(150, 80));
  EXPECT_TRUE(runUntil([&] { return _x.geometry(_id) == before.translated(150, 80); }))
      << "at " << _x.geometry(_id).x() << "," << _x.geometry(_id).y();
  EXPECT_TRUE(released());
}

TEST_F(DesktopWindowX11, ItsEdgesResizeItButNeverBelow980x640) {
  start();
  ASSERT_TRUE(shownAt(centred(DesktopWindow::appSize)));
  const QRect before = _x.geometry(_id);

  // The right edge: 100 px wider, nothing else moves.
  ASSERT_TRUE(pressForWindowManager(QPoint(before.right() - 1, before.center().y())));
  EXPECT_EQ(_content->presses, 0) << "the press started a resize, it reached no content";
  // Only the horizontal offset matters to a right-edge resize: 1200 + 100 gives the 1300 below,
  // with the top-left corner unchanged.
  ASSERT_TRUE(dragBy(100, 0));
  const QRect wider(before.topLeft(), QSize(1300, 780));
  ASSERT_TRUE(runUntil([&] { return _x.geometry(_id) == wider; }))
      << _x.geometry(_id).width() << "x" << _x.geometry(_id).height();
  // The first resize must be over before the next press: while the window manager holds the
  // pointer, the app would not get that press.
  ASSERT_TRUE(released());

  // The bottom-left corner dragged far in: the minimum holds, the top-right corner stays.
  ASSERT_TRUE(pressForWindowManager(QPoint(wider.left() + 1, wider.bottom() - 1)));
  // Asks for 700 x 180 (1300 - 600 by 780 - 600), below the minimum in both directions, so both
  // limits are tested by one drag.
  ASSERT_TRUE(dragBy(600, -600));
  // The window spans x = 200 to 1500, and right() is 1499, hence the + 1. Keeping that right edge
  // with a width of 980 puts the left at 520, while the top stays at 98.
  const QRect smallest(QPoint(wider.right() + 1 - 980, wider.top()), QSize(980, 640));
  EXPECT_TRUE(runUntil([&] { return _x.geometry(_id) == smallest; }))
      << _x.geometry(_id).x() << "," << _x.geometry(_id).y() << " " << _x.geometry(_id).width() << "x"
      << _x.geometry(_id).height();
  EXPECT_EQ(_x.normalHints(_id).minimum, QSize(980, 640));
}

// What a close leads to, as the switch in the test checks it: the window stays up in app mode, is
// hidden and reported through onClosedToTray, is destroyed after finished(0), or is hidden as a
// flyout without that report.
enum class Outcome { stays, toTray, quits, flyoutHidden };

// One row of the close table: the state before Alt+F4 (mode, closeAsked, closeToTray), the reply
// the question would get, and what must follow (asked, outcome).
struct AltF4Case {
  const char* name;
  WindowMode mode;
  bool closeAsked;
  // Three replies: true goes on with the close as closeToTray says, false quits, and nullopt is a
  // dismissed question that leaves the window open.
  std::optional<bool> answer;
  bool closeToTray;
  bool asked;
  Outcome outcome;
};

class DesktopWindowAltF4 : public DesktopWindowX11Fixture, public ::testing::WithParamInterface<AltF4Case> {};

// Alt+F4 is the window manager's close (openbox's default key binding): it reaches the window
// as WM_DELETE_WINDOW and follows the close table.
TEST_P(DesktopWindowAltF4, FollowsTheCloseTable) {
  const AltF4Case& row = GetParam();
  if (row.closeAsked) DesktopSettings::setCloseAsked(true);
  DesktopSettings::setCloseToTray(row.closeToTray);
  int questions = 0;
  // Set after SetUp() has reset the controller and before the key is sent. The reply is copied
  // into the handler, while the count goes to this test's local.
  desktop().onCloseAsk = [&questions, answer = row.answer]() -> QCoro::Task<std::optional<bool>> {
    ++questions;
    co_return answer;
  };
  start(false, row.mode == WindowMode::wizard);
  ASSERT_TRUE(shownAndActive());
  // A flyout row starts as the app window and then switches. The size is waited for first, because
  // shownAndActive() may already hold for the app window; the second wait makes sure Alt+F4 will
  // go to the flyout.
  if (row.mode == WindowMode::flyout) {
    desktop().showFlyout();
    ASSERT_TRUE(runUntil([this] { return _x.geometry(_id).size() == DesktopWindow::flyoutSize; }));
    ASSERT_TRUE(shownAndActive());
  }
  // A spy records just the signals sent after it is made, so it has to exist before the key press.
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);

  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
  switch (row.outcome) {
    case Outcome::stays:
      ASSERT_TRUE(runUntil([&] { return questions == 1; }));
      EXPECT_TRUE(_x.viewable(_id));
      EXPECT_EQ(desktop().mode(), WindowMode::app);
      break;
    case Outcome::toTray:
      ASSERT_TRUE(runUntil([this] { return !_x.viewable(_id); }));
      // 3 is IconicState. A minimised window is not viewable either, so the wait above can't tell
      // the two apart; a withdrawn window has no WM_STATE, which also compares unequal to 3.
      EXPECT_NE(_x.wmState(_id), 3u) << "hidden, not minimised";
      EXPECT_TRUE(unmapped());
      EXPECT_FALSE(desktop().visible());
      EXPECT_EQ(_closedToTray, 1);
      break;
    case Outcome::quits:
      ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }));
      EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
      // The QPointer turns null when the widget is destroyed. Each poll delivers deferred
      // deletions itself, since a nested event loop can leave them queued.
      EXPECT_TRUE(runUntil([this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return _window.isNull();
      }));
      EXPECT_FALSE(_x.viewable(_id));
      break;
    case Outcome::flyoutHidden:
      ASSERT_TRUE(unmapped());
      EXPECT_EQ(desktop().mode(), WindowMode::app);
      EXPECT_EQ(_closedToTray, 0);
      break;
  }
  EXPECT_EQ(questions, row.asked ? 1 : 0);
  if (row.outcome != Outcome::quits) {
    EXPECT_EQ(finished.count(), 0);
  }
}

// With the reply true, closeToTray decides between the first two rows; the reply false quits even
// though closeToTray is true. The two stored rows carry a reply that differs from their setting,
// and no question may come. The wizard goes to the tray unasked, although closeToTray is false.
INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopWindowAltF4,
    ::testing::Values(
        AltF4Case{"FirstTimeTrayAnswerCloseToTray", WindowMode::app, false, true, true, true,
                  Outcome::toTray},
        AltF4Case{"FirstTimeTrayAnswerQuitOnClose", WindowMode::app, false, true, false, true,
                  Outcome::quits},
        AltF4Case{"FirstTimeQuitAnswer", WindowMode::app, false, false, true, true, Outcome::quits},
        AltF4Case{"FirstTimeDismissed", WindowMode::app, false, std::nullopt, true, true, Outcome::stays},
        AltF4Case{"StoredCloseToTray", WindowMode::app, true, false, true, false, Outcome::toTray},
        AltF4Case{"StoredQuitOnClose", WindowMode::app, true, true, false, false, Outcome::quits},
        AltF4Case{"Wizard", WindowMode::wizard, false, false, false, false, Outcome::toTray},
        AltF4Case{"Flyout", WindowMode::flyout, false, false, false, false, Outcome::flyoutHidden}),
    [](const ::testing::TestParamInfo<AltF4Case>& info) { return std::string(info.param.name); });

// The flyout with the tray docked at the right (its own CTest entry starts trayer there).
class DesktopFlyoutRightTray : public DesktopWindowX11Fixture {
protected:
  // 12 px in from the right and bottom of the 1576 x 1000 work area: the top-left corner is (1204,
  // 536) and the right edge ends at 1564.
  static constexpr QRect flyout{1576 - 360 - 12, 1000 - 452 - 12, 360, 452};
  static constexpr const char* flyoutStates[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                                 "_NET_WM_STATE_SKIP_PAGER"};

  // The flyout's place and states as the window manager has them.
  void expectFlyout() {
    // A failed ASSERT here leaves this helper, not the calling test, which goes on with its next
    // step.
    ASSERT_TRUE(shownAt(flyout)) << described();
    const QStringList state = _x.netWmState(_id);
    for (const char* name : flyoutStates)
      EXPECT_TRUE(state.contains(QLatin1String(name))) << name << ": " << described();
    EXPECT_EQ(_x.normalHints(_id).maximum, DesktopWindow::flyoutSize) << "not resizable";
  }
  // Reads the states once, without waiting, so callers first wait for unmapped() or shownAt().
  void expectNoFlyoutState(const char* when) {
    for (const char* name : flyoutStates)
      EXPECT_FALSE(_x.netWmState(_id).contains(QLatin1String(name))) << name << " " << when;
  }
  // Still the one native window the app started with.
  void expectSameWindow() { EXPECT_EQ(static_cast<xcb_window_t>(_window->windowHandle()->winId()), _id); }
};

TEST_F(DesktopFlyoutRightTray, SitsInTheWorkAreasCornerOnTopAndOffTheTaskbarUntilAnotherWindowTakesTheFocus) {
  // The flyout rectangle is built from these numbers, so a tray docked elsewhere fails here and
  // not as a misplaced flyout.
  ASSERT_EQ(_x.workArea(), QRect(0, 0, 1576, 1000)) << "the tray takes 24 px at the right";
  start();
  const QRect app = centred(DesktopWindow::appSize);
  ASSERT_TRUE(shownAt(app)) << described();

  desktop().showFlyout();
  expectFlyout();

  // Another window takes the focus, through the window manager: the flyout goes.
  QWidget other;
  other.setGeometry(100, 100, 300, 200);
  other.show();
  const auto otherId = static_cast<xcb_window_t>(other.winId());
  // Frame extents show that the window manager has taken the window on; the activation below is a
  // request to that manager.
  ASSERT_TRUE(runUntil([&] { return _x.viewable(otherId) && _x.frameExtents(otherId); }));
  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("windowactivate"), QString::number(otherId)}), 0);
  ASSERT_TRUE(unmapped());
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  EXPECT_FALSE(desktop().visible());
  expectNoFlyoutState("while hidden");

  // Shown again it is the application window where it was, with neither state.
  desktop().showApp();
  expectSameWindow();
  // The other window is still open, so this also checks that showApp() takes the focus back from
  // it, at (188, 110) as before the flyout.
  ASSERT_TRUE(shownAt(app)) << described();
  expectNoFlyoutState("as the application");
  EXPECT_EQ(_x.normalHints(_id).minimum, QSize(980, 640));
}

TEST_F(DesktopFlyoutRightTray, OpenedWhileTheAppIsInTheTrayItIsOnTopAndOffTheTaskbarToo) {
  start(true);
  ASSERT_FALSE(_x.viewable(_id));
  // The first round opens the flyout from a window that has not been shown yet, the second from
  // one that was shown and hidden again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    desktop().showFlyout();
    expectSameWindow();
    expectFlyout();
    desktop().hideFlyout();
    // Without this wait the next show could reach the window manager before it has handled the
    // unmap.
    ASSERT_TRUE(unmapped());
    expectNoFlyoutState("while hidden");
    // The next tray click comes later than the toggle's guard.
    _clock.advance(DesktopWindow::toggleGuard);
  }
  desktop().showApp();
  expectSameWindow();
  ASSERT_TRUE(shownAt(centred(DesktopWindow::appSize))) << described();
  expectNoFlyoutState("as the application");
}

}  // namespace
}  // namespace zelmor::testing

// The tray flyout in the app's window on a real X display: its settings button leads back to the
// application window where the user left it, on the settings page, and the window is cut to the
// panel's rounded shape only while it shows the flyout.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "core/vpn/connection_controller.h"
#include "tests/ui/desktop/x11/desktop_window_x11_fixture.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/system/window_mode.h"
#include "ui/desktop/tray_flyout.h"

namespace zelmor::testing {
namespace {

class TrayFlyoutX11 : public DesktopWindowX11Fixture {
protected:
  void TearDown() override {
    delete _flyout.data();
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    if (_controller) _controller->dispose();
    _controller.reset();
    DesktopNav::resetForTesting();
    DesktopWindowX11Fixture::TearDown();
  }

  // The flyout in the window, over the fixture's content, as the root shows it in flyout mode.
  TrayFlyout& showFlyout() {
    _controller = std::make_unique<ConnectionController>();
    _traffic = std::make_unique<LiveTraffic>(*_controller);
    _content->hide();
    _flyout = new TrayFlyout(*_controller, *_traffic, _window);
    _window->layout()->addWidget(_flyout);
    _flyout->show();
    return *_flyout;
  }

  std::unique_ptr<ConnectionController> _controller;
  std::unique_ptr<LiveTraffic> _traffic;
  QPointer<TrayFlyout> _flyout;
};

TEST_F(TrayFlyoutX11, TheSettingsButtonShowsTheAppWindowAtItsSavedBoundsOnTheSettingsPage) {
  start();
  const QRect app = centred(DesktopWindow::appSize);
  ASSERT_TRUE(shownAt(app)) << described();
  // The user moves the window; the flyout keeps that place for it.
  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("windowmove"), QString::number(_id), QStringLiteral("60"),
                                  QStringLiteral("40")}),
            0);
  ASSERT_TRUE(runUntil([this] { return _x.geometry(_id).topLeft() == QPoint(60, 40); })) << described();
  const QRect moved = _x.geometry(_id);
  ASSERT_TRUE(runUntil([&] { return _window->geometry() == moved; })) << "the app heard of the move";

  desktop().showFlyout();
  ASSERT_TRUE(runUntil([this] { return _x.geometry(_id).size() == DesktopWindow::flyoutSize; }))
      << described();
  TrayFlyout& flyout = showFlyout();
  ASSERT_TRUE(runUntil([&] { return !_window->mask().isEmpty(); })) << "the panel's shape cuts the window";
  EXPECT_FALSE(_window->mask().contains(QPoint(0, 0))) << "a rounded corner";
  EXPECT_TRUE(_window->mask().contains(QPoint(180, 226)));
  ASSERT_TRUE(shownAndActive()) << described();

  // The click goes where the X server has the flyout, which the app has heard of by now.
  ASSERT_TRUE(runUntil([this] { return _x.geometry(_id) == _window->geometry(); })) << described();
  QWidget* settings = flyout.settingsButton();
  const QPoint at = settings->mapToGlobal(settings->rect().center());
  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}),
            0);
  // The page is what the click sets; a flyout that lost the focus instead would leave it at home.
  ASSERT_TRUE(runUntil([] { return DesktopNav::page() == DesktopPage::settings; })) << described();
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  ASSERT_TRUE(shownAt(moved)) << described();

  // The root replaces the flyout with the shell: the window is whole again.
  delete _flyout.data();
  EXPECT_TRUE(_window->mask().isEmpty());
}

}  // namespace
}  // namespace zelmor::testing

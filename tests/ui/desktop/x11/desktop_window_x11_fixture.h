#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/ui/desktop/x11/x11_observer.h"
#include "tests/ui/run_until.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {

// The window's content in these tests: a title strip that starts a system move when pressed, as
// the shell's title bar does, over an area that counts the presses and releases it gets.
class PointerContent : public QWidget {
public:
  explicit PointerContent(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _strip = new TitleStrip(this);
    _strip->setFixedHeight(titleHeight);
    layout->addWidget(_strip);
    layout->addStretch();
  }

  static constexpr int titleHeight = 40;
  int stripPresses() const { return _strip->presses; }
  int presses = 0;
  int releases = 0;

protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }

private:
  class TitleStrip : public QWidget {
  public:
    using QWidget::QWidget;
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
      if (event->button() != Qt::LeftButton) return;
      ++presses;
      DesktopWindow::instance().startDragging();
    }
  };

  TitleStrip* _strip = nullptr;
};

// Counts the mouse presses the app gets, whichever object they are for.
class PressCounter : public QObject {
public:
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++count;
    return false;
  }
};

// The window controller over a real top-level widget on the test's own X display (run through
// tests/ui/desktop/with_desktop: openbox and trayer), with its own preferences and virtual time.
// What the tests check is read back from the X server by an observer of its own.
class DesktopWindowX11Fixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_desktop";
    ASSERT_TRUE(_x.connected());
    ASSERT_TRUE(_dir.isValid());
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences-%1.json").arg(++_files)));
    DesktopSettings::resetForTesting();
    DesktopSettings::load();
    desktop().resetForTesting();
    _closedToTray = 0;
    desktop().onClosedToTray = [this] { ++_closedToTray; };
  }

  void TearDown() override {
    desktop().resetForTesting();
    qApp->removeEventFilter(&_presses);
    // A button left down by a failed case would swallow the next case's press.
    X11Observer::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    delete _window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetAppStores();
  }

  static DesktopWindow& desktop() { return DesktopWindow::instance(); }

  QWidget& start(bool hidden = false, bool wizard = false) {
    _window = new QWidget();
    _window->setObjectName(QStringLiteral("desktopWindow"));
    auto* layout = new QVBoxLayout(_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    _content = new PointerContent(_window);
    layout->addWidget(_content);
    desktop().init(_window, hidden, wizard);
    _id = static_cast<xcb_window_t>(_window->winId());
    _x.watchGrabsOver(_id);
    // After the window controller's own filter, so this one sees every press first.
    qApp->installEventFilter(&_presses);
    return *_window;
  }

  // Mapped, managed by the window manager and holding the focus.
  bool shownAndActive() {
    return runUntil([this] {
      return _x.viewable(_id) && _x.wmState(_id) == 1u && _x.activeWindow() == _id && _x.frameExtents(_id);
    });
  }
  bool shownAt(const QRect& bounds) {
    return shownAndActive() && runUntil([&] { return _x.geometry(_id) == bounds; }, std::chrono::seconds(10));
  }
  // Unmapped, and let go by the window manager (it takes WM_STATE away then), so that a next show
  // is a new map request and not one the manager handles before the unmap.
  bool unmapped() {
    return runUntil([this] { return !_x.viewable(_id) && !_x.wmState(_id); });
  }

  // What the server and the window manager say of the window, for failure messages.
  std::string described() {
    const QRect bounds = _x.geometry(_id);
    return QStringLiteral("%1,%2 %3x%4 viewable=%5 wmState=%6 active=%7 state=[%8] connected=%9")
        .arg(bounds.x())
        .arg(bounds.y())
        .arg(bounds.width())
        .arg(bounds.height())
        .arg(_x.viewable(_id))
        .arg(_x.wmState(_id).value_or(0))
        .arg(_x.activeWindow() == _id)
        .arg(_x.netWmState(_id).join(u' '))
        .arg(_x.connected())
        .toStdString();
  }

  // `size` centred in the work area, as the window manager reports it.
  QRect centred(QSize size) {
    const QRect area = _x.workArea();
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
  }

  // Presses the left button at a point of the screen and waits until the window manager took the
  // pointer for the move or resize that the press asked for. Until the app handled the press, the
  // pointer is the app's (the button's implicit grab); handling it, the app lets it go and asks the
  // window manager, which then takes it from the window.
  bool pressForWindowManager(QPoint at) {
    const int before = _presses.count;
    const int taken = _x.grabsTaken();
    if (X11Observer::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("mousedown"), QStringLiteral("1")}) != 0)
      return false;
    if (!runUntil([&] { return _presses.count > before; })) return false;
    return runUntil([&] { return _x.grabsTaken() > taken; }, std::chrono::seconds(10));
  }
  // The window manager let the pointer go: the move or resize is over.
  bool released() {
    return runUntil([this] { return _x.grabsReleased() == _x.grabsTaken(); });
  }

  // Moves the pointer by (dx, dy) and lets the button go.
  static bool dragBy(int dx, int dy) {
    return X11Observer::xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                 QString::number(dx), QString::number(dy), QStringLiteral("mouseup"),
                                 QStringLiteral("1")}) == 0;
  }

  AppTestFolder _dir;
  ManualClock _clock;
  X11Observer _x;
  QPointer<QWidget> _window;
  PointerContent* _content = nullptr;
  PressCounter _presses;
  xcb_window_t _id = XCB_WINDOW_NONE;
  int _closedToTray = 0;
  int _files = 0;
};

}  // namespace zelmor::testing

/*
 * Drives one top-level widget through its application, wizard and flyout forms, and turns close
 * requests into a question, a hide to the tray or a quit. `init` has to come first, since the
 * private helpers that centre and show the window use it unchecked. Changes of form go through
 * `_setMode`, `_setLimits` and the geometry calls, while the event filter feeds window events back
 * into `_visible`, `_away` and the close path. The close and quit steps are coroutines, so they
 * can wait for the hooks without blocking the event loop.
 */
#include "ui/desktop/system/desktop_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include "core/desktop_settings.h"
#include "core/runtime/tasks.h"
#include "ui/desktop/system/x11_window_state.h"

namespace zelmor {

namespace {

constexpr QSize noMaximum{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};

}  // namespace

DesktopWindow& DesktopWindow::instance() {
  // Never deleted, so no destructor runs for it at exit.
  static DesktopWindow* window = new DesktopWindow();
  return *window;
}

DesktopWindow::DesktopWindow() {
  resetForTesting();
}

// The constructor runs this too, when `_window` is still null and there is no filter to remove.
void DesktopWindow::resetForTesting() {
  if (_window) _window->removeEventFilter(this);
  if (qApp) qApp->removeEventFilter(this);
  _window = nullptr;
  _mode = WindowMode::app;
  _visible = true;
  _savedBounds.reset();
  _flyoutHiddenAt.reset();
  _minimum = appMinimum;
  _resizable = true;
  _onTop = false;
  _skipTaskbar = false;
  _quitting = false;
  _away = false;
  onClosedToTray = {};
  onQuit = {};
  onCloseAsk = {};
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  workArea = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect();
    const QRect available = screen->availableGeometry();
    return available.isEmpty() ? screen->geometry() : available;
  };
}

void DesktopWindow::init(QWidget* window, bool hidden, bool wizard) {
  _window = window;
  // Frameless from the start: the app draws its own title bar in every form.
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setWindowTitle(QCoreApplication::applicationName());
  // The application form opens at 1200 by 780 and can shrink to 980 by 640; the wizard stays at
  // 880 by 580.
  _setLimits(wizard ? wizardSize : appMinimum, !wizard);
  _centre(wizard ? wizardSize : appSize);
  _setMode(wizard ? WindowMode::wizard : WindowMode::app);
  window->installEventFilter(this);
  // Presses on the border reach the child under the pointer first.
  qApp->installEventFilter(this);
  if (hidden) {
    // A hidden start is not a close, so the `onClosedToTray` hook is not run.
    _hideToTray(false);
  } else {
    _showAndFocus();
  }
  applyTheme();
}

QCoro::Task<> DesktopWindow::close() {
  if (_mode == WindowMode::flyout) {
    hideFlyout();
    co_return;
  }
  if (_mode == WindowMode::app && !DesktopSettings::closeAsked() && onCloseAsk) {
    // The question can stay open for long; the guarded pointer tells after the wait whether this
    // object still exists.
    const QPointer<DesktopWindow> self(this);
    const std::optional<bool> toTray = co_await onCloseAsk();
    if (!self || !toTray) co_return;
    if (!*toTray) {
      co_await quit();
      co_return;
    }
  }
  if ((_mode == WindowMode::app && DesktopSettings::closeToTray()) || _mode == WindowMode::wizard) {
    _hideToTray(true);
    co_return;
  }
  co_await quit();
}

QCoro::Task<> DesktopWindow::quit() {
  if (_quitting) co_return;
  // Stays set, so a second call returns at once and the event filter lets close events through
  // from here on.
  _quitting = true;
  if (onQuit) {
    // The hook cannot hold the window open: a failure or the time limit ends the wait.
    try {
      co_await withTimeout(onQuit(), quitLimit);
    } catch (...) {
    }
  }
  if (_window) {
    _window->removeEventFilter(this);
    _window->hide();
    // Left to the event loop, as a handler of this window may still be running. `_window` turns
    // null by itself once the widget is deleted.
    _window->deleteLater();
  }
  emit finished(0);
  QCoreApplication::exit(0);
}

void DesktopWindow::showApp() {
  // Geometry, limits and window states are put back before the window is shown.
  if (_mode == WindowMode::flyout) _leaveFlyout();
  _showAndFocus();
}

void DesktopWindow::toApp() {
  _setMode(WindowMode::app);
  // The limits change before the size, so the wizard's fixed size no longer applies when the
  // window grows.
  _setLimits(appMinimum, true);
  _centre(appSize);
}

void DesktopWindow::showFlyout() {
  if (!_window) return;
  if (_mode == WindowMode::wizard) {
    showApp();
    return;
  }
  // Read before anything below changes the geometry. A hidden or minimised window keeps the bounds
  // saved earlier.
  if (_window->isVisible() && !_window->isMinimized()) _savedBounds = _window->geometry();
  const QRect area = _workArea();
  _setMode(WindowMode::flyout);
  _setLimits(flyoutSize, false);
  _setSkipTaskbar(true);
  _setOnTop(true);
  // The bottom right corner of the work area, less the margin: with an area of 1920 by 1040 at 0,
  // 0 the flyout lands at x = 1920 - 360 - 12 = 1548 and y = 1040 - 452 - 12 = 576.
  _window->setGeometry(area.x() + area.width() - flyoutSize.width() - flyoutMargin,
                       area.y() + area.height() - flyoutSize.height() - flyoutMargin, flyoutSize.width(),
                       flyoutSize.height());
  _showAndFocus();
}

void DesktopWindow::hideFlyout() {
  if (_mode != WindowMode::flyout || !_window) return;
  // Read by `toggleFlyout`: a tray click 150 ms later is taken for the one that closed the flyout
  // and is ignored, while one after 500 ms opens it again.
  _flyoutHiddenAt = Clock::current().monotonicNow();
  // Hidden before `_leaveFlyout` restores the bounds, so the jump in size and place happens out of
  // sight.
  _window->hide();
  _leaveFlyout();
}

void DesktopWindow::toggleFlyout() {
  // The click that took the focus from the open flyout (and so hid it) arrives right after.
  if (_flyoutHiddenAt && elapsedSince(*_flyoutHiddenAt) < toggleGuard) return;
  if (_mode == WindowMode::flyout)
    hideFlyout();
  else
    showFlyout();
}

void DesktopWindow::applyTheme() {
  // No backdrop effect on this platform: the window is opaque and panes use their own colours.
}

void DesktopWindow::toggleMaximize() {
  if (!_window) return;
  if (_window->isMaximized())
    _window->showNormal();
  else
    _window->showMaximized();
}

void DesktopWindow::minimize() {
  if (_window) _window->showMinimized();
}

void DesktopWindow::startDragging() {
  if (_window && _window->windowHandle()) _window->windowHandle()->startSystemMove();
}

// Installed on the window and on the application, so a window event that is not consumed can pass
// here twice. The second pass must change nothing: the setters ignore an equal value, `hideFlyout`
// checks the mode, and `_away` is already updated.
bool DesktopWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) return _edgePress(watched, event);
  if (watched != _window) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (_quitting) return false;
      // The system close only asks; the window goes by `quit` alone.
      event->ignore();
      // An event handler cannot wait for a coroutine, so the close runs on its own and the event
      // is consumed here.
      spawn(close());
      return true;
    case QEvent::WindowActivate:
      _setVisible(true);
      break;
    case QEvent::WindowDeactivate:
      _setVisible(false);
      if (_mode == WindowMode::flyout) hideFlyout();
      break;
    case QEvent::Hide:
      _away = true;
      break;
    // Restoring from minimised arrives as a state change, a return from hidden as Show. Both test
    // and clear `_away`, so one return emits `reshown` once.
    case QEvent::WindowStateChange:
      if (_window->isMinimized()) {
        _away = true;
      } else if (_away && _window->isVisible()) {
        _away = false;
        emit reshown();
      }
      break;
    case QEvent::Show:
      if (_away && !_window->isMinimized()) {
        _away = false;
        emit reshown();
      }
      break;
    default:
      break;
  }
  return false;
}

bool DesktopWindow::_edgePress(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // The application-wide filter sees presses in menus and dialogs too; those belong to another
  // top-level window.
  if (!_window || !widget || widget->window() != _window) return false;
  if (_mode != WindowMode::app || !_resizable || _window->isMaximized()) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  // Taken from the global position, because the event's local one is relative to the child that
  // was pressed.
  const QPoint at = _window->mapFromGlobal(mouse->globalPosition().toPoint());
  Qt::Edges edges;
  // Two edges together make a corner: in a window 1200 wide, a press at 1197, 3 has x >= 1194 and
  // y < 6, which gives right and top.
  if (at.x() < resizeBorder) edges |= Qt::LeftEdge;
  if (at.x() >= _window->width() - resizeBorder) edges |= Qt::RightEdge;
  if (at.y() < resizeBorder) edges |= Qt::TopEdge;
  if (at.y() >= _window->height() - resizeBorder) edges |= Qt::BottomEdge;
  if (!edges) return false;
  QWindow* handle = _window->windowHandle();
  // The press is consumed only when the system resize really started; otherwise the child still
  // gets it.
  return handle && handle->startSystemResize(edges);
}

void DesktopWindow::_setMode(WindowMode mode) {
  if (_mode == mode) return;
  // Stored before the signal, so a slot that reads `mode()` sees the new form.
  _mode = mode;
  emit modeChanged(mode);
}

void DesktopWindow::_setVisible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  emit visibleChanged(visible);
}

void DesktopWindow::_hideToTray(bool runHook) {
  // Set directly, since a window that was never shown gets no deactivation event.
  _setVisible(false);
  if (!_window) return;
  if (!trayAvailable || !trayAvailable()) {
    // Nothing could bring a hidden window back: keep it on the taskbar instead.
    _window->showMinimized();
    return;
  }
  _window->hide();
  // Needed for a hidden start: a window never shown sends no Hide event, and its first show should
  // still emit `reshown`.
  _away = true;
  if (runHook && onClosedToTray) onClosedToTray();
}

void DesktopWindow::_leaveFlyout() {
  _setMode(WindowMode::app);
  _setOnTop(false);
  _setSkipTaskbar(false);
  _setLimits(appMinimum, true);
  // Nothing is saved until a flyout has opened over a visible window; until then the default size
  // is centred.
  if (_savedBounds)
    _window->setGeometry(*_savedBounds);
  else
    _centre(appSize);
}

void DesktopWindow::_setLimits(QSize minimum, bool resizable) {
  _minimum = minimum;
  _resizable = resizable;
  // A fixed size is a maximum equal to the minimum.
  if (_window) X11WindowState::setSizeLimits(_window, minimum, resizable ? noMaximum : minimum);
}

void DesktopWindow::_setOnTop(bool on) {
  _onTop = on;
  if (!_window) return;
  // `winId()` forces the native window into being, so that `windowHandle()` has something to
  // return before the first show.
  if (!_window->windowHandle()) _window->winId();
  // On the live window: QWidget::setWindowFlags would recreate it, and so would Qt's stays-on-top
  // flag at the next show.
  X11WindowState::setAbove(_window->windowHandle(), on);
}

void DesktopWindow::_setSkipTaskbar(bool skip) {
  _skipTaskbar = skip;
  if (!_window) return;
  if (!_window->windowHandle()) _window->winId();
  X11WindowState::setSkipTaskbar(_window->windowHandle(), skip);
}

void DesktopWindow::_centre(QSize size) {
  QRect bounds(QPoint(0, 0), size);
  // In a work area of 1920 by 1040 at 0, 0, the 1200 by 780 window lands at 360, 130.
  bounds.moveCenter(_workArea().center());
  _window->setGeometry(bounds);
}

void DesktopWindow::_showAndFocus() {
  if (_window->isMinimized())
    _window->showNormal();
  else
    _window->show();
  // Activation raises it too (_NET_ACTIVE_WINDOW); raise() alone is not offered everywhere.
  _window->activateWindow();
}

QRect DesktopWindow::_workArea() const {
  QRect area = workArea ? workArea() : QRect();
  // With no usable screen the area becomes 1200 by 780 at the origin, so the geometry sums still
  // work.
  if (area.isEmpty()) area.setSize(appSize);
  return area;
}

}  // namespace zelmor

#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

#include "core/runtime/clock.h"
#include "ui/desktop/system/window_mode.h"

class QWidget;

namespace zelmor {

// The one controller of the app's top-level window. It shows the window as the application, the
// setup wizard or the tray flyout (always frameless: the app draws its own title bar), decides
// what closing means (ask, hide to the tray, quit), runs the quit with a time limit and tracks
// whether the window is shown and active. The system close never closes the window: it arrives
// here as a close request. Event-loop thread only.
class DesktopWindow : public QObject {
  Q_OBJECT

public:
  static constexpr QSize appSize{1200, 780};
  static constexpr QSize appMinimum{980, 640};
  static constexpr QSize wizardSize{880, 580};
  static constexpr QSize flyoutSize{360, 452};
  static constexpr int flyoutMargin = 12;
  static constexpr Clock::Duration toggleGuard = std::chrono::milliseconds(400);
  static constexpr Clock::Duration quitLimit = std::chrono::seconds(3);
  // How close to the window's border a press starts an edge resize.
  static constexpr int resizeBorder = 6;

  // The one instance, made at first use.
  static DesktopWindow& instance();

  // Once, before the first frame: takes the top-level widget and shows it in its first form.
  void init(QWidget* window, bool hidden, bool wizard);
  QWidget* window() const { return _window; }

  WindowMode mode() const { return _mode; }
  // Shown and active (follows activation, never the widget's own visibility).
  bool visible() const { return _visible; }
  // The backdrop effect is usable: never on this platform, so panes draw opaque colours.
  bool backdrop() const { return false; }
  const std::optional<QRect>& savedBounds() const { return _savedBounds; }
  QSize minimumSize() const { return _minimum; }
  bool resizable() const { return _resizable; }
  bool onTop() const { return _onTop; }
  bool skipTaskbar() const { return _skipTaskbar; }

  // Run after a close hid the window to the tray.
  std::function<void()> onClosedToTray;
  // Run by `quit` before the window goes; it gets `quitLimit` at most.
  std::function<QCoro::Task<>()> onQuit;
  // Asks the close question: true for the tray, false for quit, none for stay.
  std::function<QCoro::Task<std::optional<bool>>()> onCloseAsk;
  // Whether a tray host exists; without one, hiding to the tray minimises instead.
  std::function<bool()> trayAvailable;
  // The primary display's work area (without the taskbar).
  std::function<QRect()> workArea;

  // The close button, the system close and the wizard's close.
  QCoro::Task<> close();
  // Leaves the app: the quit hook, then the window goes and the event loop ends with 0.
  QCoro::Task<> quit();
  void showApp();
  // The wizard window becomes the application window.
  void toApp();
  void showFlyout();
  void hideFlyout();
  // The tray icon's left click.
  void toggleFlyout();
  void applyTheme();
  void toggleMaximize();
  void minimize();
  // A system move, while the pointer drags an empty area of the frameless window.
  void startDragging();

  // Back to the state of a new instance, the window let go: for tests.
  void resetForTesting();

signals:
  void modeChanged(WindowMode mode);
  void visibleChanged(bool visible);
  // The window was shown again after it was hidden or minimised.
  void reshown();
  // The window is gone; the event loop ends with `exitCode`.
  void finished(int exitCode);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  DesktopWindow();

  void _setMode(WindowMode mode);
  void _setVisible(bool visible);
  // Hides to the tray, or minimises when no tray host could bring it back.
  void _hideToTray(bool runHook);
  void _leaveFlyout();
  void _setLimits(QSize minimum, bool resizable);
  void _setOnTop(bool on);
  void _setSkipTaskbar(bool skip);
  void _centre(QSize size);
  void _showAndFocus();
  QRect _workArea() const;
  bool _edgePress(QObject* watched, QEvent* event);

  QPointer<QWidget> _window;
  WindowMode _mode = WindowMode::app;
  bool _visible = true;
  std::optional<QRect> _savedBounds;
  std::optional<Clock::Instant> _flyoutHiddenAt;
  QSize _minimum = appMinimum;
  bool _resizable = true;
  bool _onTop = false;
  bool _skipTaskbar = false;
  bool _quitting = false;
  // Hidden or minimised since it was last shown: the next show is a return.
  bool _away = false;
};

}  // namespace zelmor

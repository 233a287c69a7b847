#pragma once

class QWindow;
class QWidget;
class QSize;

namespace zelmor {

// What Qt does not offer on a live X11 window: the EWMH "skip taskbar" and "skip pager" states,
// and size hints. Off X11 (offscreen, Wayland) nothing happens.
class X11WindowState {
public:
  // Keeps the window off the taskbar and the pager, or puts it back.
  static void setSkipTaskbar(QWindow* window, bool skip);
  // The size limits the window manager gets (WM_NORMAL_HINTS). The offscreen platform takes no
  // size hints and warns about each, so there the limits are left to the caller's own record.
  static void setSizeLimits(QWidget* window, const QSize& minimum, const QSize& maximum);
};

}  // namespace zelmor

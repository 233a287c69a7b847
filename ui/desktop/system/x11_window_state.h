#pragma once

class QWindow;
class QWidget;
class QSize;

namespace zelmor {

// What Qt does not offer on a live X11 window: the EWMH "skip taskbar", "skip pager" and "above"
// states, and size hints. Off X11 (offscreen, Wayland) nothing happens.
class X11WindowState {
public:
  // Keeps the window off the taskbar and the pager, or puts it back.
  static void setSkipTaskbar(QWindow* window, bool skip);
  // Keeps the window above the others, or lets it go back among them. Qt's stays-on-top flag is
  // not used for this: changing it makes the xcb platform replace the native window at its next
  // show, which drops the states set here on the old one.
  static void setAbove(QWindow* window, bool above);
  // The size limits the window manager gets (WM_NORMAL_HINTS). The offscreen platform takes no
  // size hints and warns about each, so there the limits are left to the caller's own record.
  static void setSizeLimits(QWidget* window, const QSize& minimum, const QSize& maximum);

private:
  // Adds the states to the window's _NET_WM_STATE or removes them (none: unused).
  static void _changeState(QWindow* window, bool add, const char* first, const char* second);
};

}  // namespace zelmor

#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zelmor::testing {

// What the X server and the window manager say about windows, read over a connection of its own,
// as another program on the desktop sees them (never through the Qt connection under test).
class X11Observer {
public:
  X11Observer();
  ~X11Observer();
  X11Observer(const X11Observer&) = delete;
  X11Observer& operator=(const X11Observer&) = delete;

  bool connected() const { return _connection != nullptr && !xcb_connection_has_error(_connection); }
  xcb_window_t root() const { return _root; }

  // The window's place on the screen and its size.
  QRect geometry(xcb_window_t window);
  // Mapped with every ancestor mapped: on the screen.
  bool viewable(xcb_window_t window);
  // The ICCCM state the window manager keeps: 1 normal, 3 iconic; none when withdrawn.
  std::optional<quint32> wmState(xcb_window_t window);
  // The names in the window's _NET_WM_STATE.
  QStringList netWmState(xcb_window_t window);
  // The frame the window manager draws around the window (_NET_FRAME_EXTENTS).
  std::optional<QMargins> frameExtents(xcb_window_t window);
  struct SizeHints {
    std::optional<QSize> minimum;
    std::optional<QSize> maximum;
  };
  // The limits the window gives the window manager (WM_NORMAL_HINTS).
  SizeHints normalHints(xcb_window_t window);
  xcb_window_t activeWindow();
  // The first work area of _NET_WORKAREA.
  QRect workArea();
  // From now on, counts the times a grab of another client took the pointer away from the window
  // and gave it back, as the window manager's move or resize does: the crossing events the
  // server sends this connection for it (asking nothing that could disturb the grab itself).
  void watchGrabsOver(xcb_window_t window);
  int grabsTaken();
  int grabsReleased();
  // The mapped windows of a process (by _NET_WM_PID) at least `minimum` in size: its top-level
  // windows, not a tray icon.
  std::vector<xcb_window_t> viewableWindowsOf(qint64 pid, QSize minimum = QSize(100, 100));
  // What the window shows on the screen; null when it cannot be read.
  QImage image(xcb_window_t window);
  // The window's title (_NET_WM_NAME).
  QString title(xcb_window_t window);

  // Runs xdotool with the arguments on this display; its exit code.
  static int xdotool(const QStringList& arguments);

private:
  xcb_atom_t _atom(const char* name);
  std::vector<quint32> _values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  void _collect(xcb_window_t window, qint64 pid, QSize minimum, std::vector<xcb_window_t>& found);
  void _readEvents();

  xcb_connection_t* _connection = nullptr;
  xcb_window_t _root = XCB_WINDOW_NONE;
  int _grabsTaken = 0;
  int _grabsReleased = 0;
};

}  // namespace zelmor::testing

#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace zelmor::testing {

// The test's own connection to an X display, to look at what the window manager and the app did:
// windows by title, mapping, size, the active window and window properties. Waiting is driven by
// the server's events (every window's structure and property changes), never by polling.
class X11Probe {
public:
  explicit X11Probe(const QString& display);
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;

  bool connected() const { return _connection != nullptr; }

  // Rechecks `condition` after each batch of events until it holds or `limit` passes.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

  // Every window whose title is `title`, managed or not (tray icons too).
  std::vector<xcb_window_t> windowsTitled(const QString& title);
  // A mapped top-level window of that title that the window manager manages.
  std::optional<xcb_window_t> viewableWindowTitled(const QString& title);
  bool viewable(xcb_window_t window);
  // ICCCM WM_STATE: 3 when iconic (minimised).
  std::optional<uint32_t> wmState(xcb_window_t window);
  QSize size(xcb_window_t window);
  xcb_window_t activeWindow();
  bool hasSelectionOwner(const char* selection);
  QByteArray property(xcb_window_t window, const char* name);
  std::vector<uint32_t> cardinals(xcb_window_t window, const char* name);
  // The image sizes in _NET_WM_ICON.
  std::vector<QSize> iconSizes(xcb_window_t window);

private:
  xcb_atom_t _atom(const char* name);
  void _watch(xcb_window_t window);
  void _watchTree(xcb_window_t window);
  void _take(xcb_generic_event_t* event);
  QString _title(xcb_window_t window);

  xcb_connection_t* _connection = nullptr;
  xcb_window_t _root = 0;
};

}  // namespace zelmor::testing

/*
 * Looks at an X server through xcb. The constructor selects events on the windows that exist, and
 * _take() extends that to windows that appear later, so waitFor() can sleep until something
 * changes and then test its condition again. The queries are blocking round trips that read the
 * server's present state, and a failed reply turns into an empty result. They use the connection
 * without testing it, so connected() has to hold before they are called.
 */
#include "tests/runner/x11_probe.h"

#include <poll.h>

#include <QDeadlineTimer>
#include <cstdlib>
#include <memory>

namespace zelmor::testing {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they are released with free,
// not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value) {
  return Reply<T>(value, &std::free);
}

// Substructure events report a window's children, new ones included. Selecting events replaces
// this client's earlier mask on the window, so all the kinds are asked for together.
constexpr uint32_t watchedEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

}  // namespace

X11Probe::X11Probe(const QString& display) {
  xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
  // A failed xcb_connect() still returns an object that must be released. `_connection` stays null
  // then.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  _connection = connection;
  _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
  _watchTree(_root);
  xcb_flush(_connection);
}

X11Probe::~X11Probe() {
  if (_connection) xcb_disconnect(_connection);
}

// The 0 lets the server create an unknown atom. A name that nobody has used thus gives an atom
// without properties or owner, and the lookups come back empty.
xcb_atom_t X11Probe::_atom(const char* name) {
  const auto cookie =
      xcb_intern_atom(_connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
  const auto answer = reply(xcb_intern_atom_reply(_connection, cookie, nullptr));
  return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The request is unchecked: if the window is already gone, the error arrives as an event of type
// 0, which _take() merely frees.
void X11Probe::_watch(xcb_window_t window) {
  const uint32_t mask = watchedEvents;
  xcb_change_window_attributes(_connection, window, XCB_CW_EVENT_MASK, &mask);
}

void X11Probe::_watchTree(xcb_window_t window) {
  // Events are selected before the children are listed, so a child created in between is reported
  // as an event instead of being missed by both.
  _watch(window);
  const auto tree = reply(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, window), nullptr));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
    _watchTree(children[i]);
}

// Owns `event` and frees it.
void X11Probe::_take(xcb_generic_event_t* event) {
  // The top bit marks an event sent by another client: 0x90 and 0x10 are both XCB_CREATE_NOTIFY
  // (16).
  const uint8_t type = event->response_type & 0x7F;
  // New windows (and frames) are watched from their start, so their changes wake us too.
  if (type == XCB_CREATE_NOTIFY) _watch(reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
  // A window manager moves a client into a frame. Walking the new parent again is harmless, as it
  // sets the same masks.
  if (type == XCB_REPARENT_NOTIFY) _watchTree(reinterpret_cast<xcb_reparent_notify_event_t*>(event)->parent);
  std::free(event);
}

bool X11Probe::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  if (!_connection) return false;
  const QDeadlineTimer deadline(limit);
  while (true) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection))
      _take(event);
    // _take() may have queued new watch requests. They must leave before the sleep, or the events
    // they ask for would not come.
    xcb_flush(_connection);
    if (condition()) return true;
    // Tested after the condition, so even a limit of zero checks the condition once.
    if (deadline.hasExpired() || xcb_connection_has_error(_connection)) return false;
    // The queries of `condition` may have read events into xcb's queue: those need no wait.
    if (xcb_generic_event_t* event = xcb_poll_for_queued_event(_connection)) {
      _take(event);
      continue;
    }
    // A lost connection ends the sleep too, and the next pass then sees the error.
    pollfd descriptor{xcb_get_file_descriptor(_connection), POLLIN, 0};
    ::poll(&descriptor, 1, static_cast<int>(deadline.remainingTime()));
  }
}

QString X11Probe::_title(xcb_window_t window) {
  QByteArray name = property(window, "_NET_WM_NAME");
  // An empty _NET_WM_NAME counts as missing, for windows that set only the older property.
  if (name.isEmpty()) name = property(window, "WM_NAME");
  return QString::fromUtf8(name);
}

// Walks the tree with a stack of its own, leaving the root out of the result. Windows without a
// title match an empty `title`.
std::vector<xcb_window_t> X11Probe::windowsTitled(const QString& title) {
  std::vector<xcb_window_t> found;
  std::vector<xcb_window_t> pending{_root};
  while (!pending.empty()) {
    const xcb_window_t window = pending.back();
    pending.pop_back();
    if (window != _root && _title(window) == title) found.push_back(window);
    const auto tree = reply(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, window), nullptr));
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
      pending.push_back(children[i]);
  }
  return found;
}

std::optional<xcb_window_t> X11Probe::viewableWindowTitled(const QString& title) {
  // The manager's clients only: a tray icon of the same title is embedded in the tray host.
  for (const uint32_t window : cardinals(_root, "_NET_CLIENT_LIST"))
    if (_title(window) == title && viewable(window)) return window;
  return std::nullopt;
}

// Viewable means that the ancestors are mapped too, so a client inside a hidden frame does not
// count.
bool X11Probe::viewable(xcb_window_t window) {
  const auto attributes = reply(
      xcb_get_window_attributes_reply(_connection, xcb_get_window_attributes(_connection, window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<uint32_t> X11Probe::wmState(xcb_window_t window) {
  const xcb_atom_t state = _atom("WM_STATE");
  const auto answer = reply(xcb_get_property_reply(
      _connection, xcb_get_property(_connection, 0, window, state, state, 0, 2), nullptr));
  // A missing property has format 0, and one of another type comes back with no data. Both give
  // nullopt.
  if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) return std::nullopt;
  return *static_cast<const uint32_t*>(xcb_get_property_value(answer.get()));
}

QSize X11Probe::size(xcb_window_t window) {
  const auto geometry =
      reply(xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr));
  return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

xcb_window_t X11Probe::activeWindow() {
  const std::vector<uint32_t> active = cardinals(_root, "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active.front();
}

bool X11Probe::hasSelectionOwner(const char* selection) {
  const auto owner = reply(xcb_get_selection_owner_reply(
      _connection, xcb_get_selection_owner(_connection, _atom(selection)), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

// Takes 8-bit properties only. The length is asked for in 4-byte units, so 1 << 20 reads up to 4
// MiB.
QByteArray X11Probe::property(xcb_window_t window, const char* name) {
  const auto answer = reply(xcb_get_property_reply(
      _connection,
      xcb_get_property(_connection, 0, window, _atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
  if (!answer || answer->format != 8) return {};
  return QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                    xcb_get_property_value_length(answer.get()));
}

std::vector<uint32_t> X11Probe::cardinals(xcb_window_t window, const char* name) {
  const auto answer = reply(xcb_get_property_reply(
      _connection,
      xcb_get_property(_connection, 0, window, _atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 22), nullptr));
  if (!answer || answer->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(answer.get()));
  // The value length is in bytes: 12 bytes make 3 numbers.
  return std::vector<uint32_t>(values, values + xcb_get_property_value_length(answer.get()) / 4);
}

std::vector<QSize> X11Probe::iconSizes(xcb_window_t window) {
  const std::vector<uint32_t> icon = cardinals(window, "_NET_WM_ICON");
  std::vector<QSize> sizes;
  // width, height, then width × height pixels, for each image.
  for (std::size_t at = 0; at + 2 <= icon.size();) {
    const uint32_t width = icon[at];
    const uint32_t height = icon[at + 1];
    // An empty image or one that runs past the data ends the list, keeping the sizes found so far.
    // Widening before the multiplication stops a 64-bit build from wrapping 65536 × 65536 to 0.
    if (width == 0 || height == 0 || at + 2 + std::size_t(width) * height > icon.size()) break;
    sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
    // After a 16 × 16 image at 0, the next one starts at 2 + 256 = 258.
    at += 2 + std::size_t(width) * height;
  }
  return sizes;
}

}  // namespace zelmor::testing

/*
 * Asks the X server about windows with blocking requests and turns the replies into Qt values.
 * Readers of 32-bit properties go through _atom and _values, which reduce a failed reply, an
 * absent property or one of another type to an empty list, so they only have to check the count.
 * Grab counting works on events instead: watchGrabsOver selects them and zeroes the counters, and
 * the two getters drain the connection's queue before they answer.
 */
#include "tests/ui/desktop/x11/x11_observer.h"

#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zelmor::testing {

namespace {

// XCB allocates replies with malloc and leaves them to the caller, hence std::free as the deleter.
// A null reply is held as null and frees nothing.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

// WM_NORMAL_HINTS: flags, then x, y, width, height, min, max, ... as 32-bit values.
constexpr quint32 minSizeFlag = 16;
constexpr quint32 maxSizeFlag = 32;

}  // namespace

X11Observer::X11Observer() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, and that object still has to be
  // disconnected. _connection then stays null, so connected() is false and the destructor has
  // nothing to close.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  _connection = connection;
  _root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

X11Observer::~X11Observer() {
  if (_connection) xcb_disconnect(_connection);
}

xcb_atom_t X11Observer::_atom(const char* name) {
  // The 0 lets the server create an atom it does not know yet, so an unused name still gives a
  // valid atom and the property read after it simply finds nothing.
  auto reply = own(xcb_intern_atom_reply(
      _connection, xcb_intern_atom(_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<quint32> X11Observer::_values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  // Reads from the start of the property, without deleting it, at most 1024 units of four bytes.
  auto reply = own(xcb_get_property_reply(
      _connection, xcb_get_property(_connection, 0, window, property, type, 0, 1024), nullptr));
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: four frame extents are 16 bytes, so 16 / 4 gives 4 values. The copy is
  // made before the reply is freed.
  return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// The geometry reply places a window relative to its parent, which may be a window manager's
// frame. Only the size is taken from it; the position comes from translating the window's own
// origin to root coordinates.
QRect X11Observer::geometry(xcb_window_t window) {
  auto size = own(xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr));
  auto place = own(xcb_translate_coordinates_reply(
      _connection, xcb_translate_coordinates(_connection, window, _root, 0, 0), nullptr));
  if (!size || !place) return {};
  return QRect(place->dst_x, place->dst_y, size->width, size->height);
}

bool X11Observer::viewable(xcb_window_t window) {
  auto attributes = own(
      xcb_get_window_attributes_reply(_connection, xcb_get_window_attributes(_connection, window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<quint32> X11Observer::wmState(xcb_window_t window) {
  const xcb_atom_t state = _atom("WM_STATE");
  // WM_STATE is both the property's name and its type. A stored 0 means withdrawn and counts as no
  // state, like an absent property.
  const std::vector<quint32> values = _values(window, state, state);
  if (values.empty() || values[0] == 0) return std::nullopt;
  return values[0];
}

QStringList X11Observer::netWmState(xcb_window_t window) {
  QStringList names;
  for (const quint32 atom : _values(window, _atom("_NET_WM_STATE"), XCB_ATOM_ATOM)) {
    auto name = own(xcb_get_atom_name_reply(_connection, xcb_get_atom_name(_connection, atom), nullptr));
    if (name)
      names << QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                   xcb_get_atom_name_name_length(name.get()));
  }
  return names;
}

std::optional<QMargins> X11Observer::frameExtents(xcb_window_t window) {
  const std::vector<quint32> values = _values(window, _atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  // The property runs left, right, top, bottom but QMargins takes left, top, right, bottom, so the
  // middle two swap: 1, 2, 30, 4 becomes left 1, top 30, right 2, bottom 4.
  if (values.size() != 4) return std::nullopt;
  // left, right, top, bottom
  return QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]), static_cast<int>(values[1]),
                  static_cast<int>(values[3]));
}

X11Observer::SizeHints X11Observer::normalHints(xcb_window_t window) {
  const std::vector<quint32> values = _values(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
  SizeHints hints;
  // Flags, x, y, width and height fill indices 0 to 4, the minimum 5 and 6, the maximum 7 and 8,
  // so nine values are needed. A size counts only when its flag is set: flags of 48 (16 + 32) give
  // both limits.
  if (values.size() < 9) return hints;
  if (values[0] & minSizeFlag)
    hints.minimum = QSize(static_cast<int>(values[5]), static_cast<int>(values[6]));
  if (values[0] & maxSizeFlag)
    hints.maximum = QSize(static_cast<int>(values[7]), static_cast<int>(values[8]));
  return hints;
}

xcb_window_t X11Observer::activeWindow() {
  const std::vector<quint32> values = _values(_root, _atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  return values.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : values[0];
}

QRect X11Observer::workArea() {
  const std::vector<quint32> values = _values(_root, _atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
  if (values.size() < 4) return {};
  return QRect(static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
               static_cast<int>(values[3]));
}

void X11Observer::watchGrabsOver(xcb_window_t window) {
  const uint32_t mask = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
  xcb_change_window_attributes(_connection, window, XCB_CW_EVENT_MASK, &mask);
  // The focus reply is not used; waiting for it makes sure the server has handled the new event
  // mask. Crossings that arrived before it are then drained, and the counters are zeroed last so
  // that those do not count.
  std::free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
  _readEvents();
  _grabsTaken = 0;
  _grabsReleased = 0;
}

int X11Observer::grabsTaken() {
  _readEvents();
  return _grabsTaken;
}

int X11Observer::grabsReleased() {
  _readEvents();
  return _grabsReleased;
}

void X11Observer::_readEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
    // The top bit marks events sent by another client through SendEvent; without clearing it their
    // type would not match.
    const auto kind = static_cast<uint8_t>(event->response_type & ~0x80);
    // Enter and leave events share one layout.
    const auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
    // Ordinary pointer movement also sends enter and leave events, with another mode, so the mode
    // decides whether a grab caused the crossing.
    if (kind == XCB_LEAVE_NOTIFY && crossing->mode == XCB_NOTIFY_MODE_GRAB) ++_grabsTaken;
    if (kind == XCB_ENTER_NOTIFY && crossing->mode == XCB_NOTIFY_MODE_UNGRAB) ++_grabsReleased;
    std::free(event);
  }
}

std::vector<xcb_window_t> X11Observer::viewableWindowsOf(qint64 pid, QSize minimum) {
  std::vector<xcb_window_t> found;
  _collect(_root, pid, minimum, found);
  return found;
}

void X11Observer::_collect(xcb_window_t window, qint64 pid, QSize minimum, std::vector<xcb_window_t>& found) {
  auto tree = own(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, window), nullptr));
  // A window may be destroyed while the tree is being walked; its branch then adds nothing.
  if (!tree) return;
  const xcb_atom_t pidAtom = _atom("_NET_WM_PID");
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int index = 0; index < count; ++index) {
    const xcb_window_t child = children[index];
    const std::vector<quint32> owner = _values(child, pidAtom, XCB_ATOM_CARDINAL);
    // The first window on a branch that carries the pid ends the search there, whether or not it
    // is mapped and large enough, so its child windows are not reported as well.
    if (!owner.empty() && owner[0] == static_cast<quint64>(pid)) {
      const QRect bounds = geometry(child);
      if (viewable(child) && bounds.width() >= minimum.width() && bounds.height() >= minimum.height())
        found.push_back(child);
      continue;
    }
    // The window manager's frames hold the clients.
    _collect(child, pid, minimum, found);
  }
}

QImage X11Observer::image(xcb_window_t window) {
  const QRect bounds = geometry(window);
  if (bounds.isEmpty()) return {};
  auto reply = own(xcb_get_image_reply(
      _connection,
      xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                    static_cast<uint16_t>(bounds.width()), static_cast<uint16_t>(bounds.height()), ~0u),
      nullptr));
  // 24 and 32 bit visuals come as 32 bits a pixel.
  if (!reply || (reply->depth != 24 && reply->depth != 32)) return {};
  const int length = xcb_get_image_data_length(reply.get());
  // Four bytes a pixel with no padding between rows: a 100 x 50 window needs 20000 bytes.
  if (length < bounds.width() * bounds.height() * 4) return {};
  QImage image(xcb_get_image_data(reply.get()), bounds.width(), bounds.height(), bounds.width() * 4,
               QImage::Format_RGB32);
  // The QImage above only wraps the reply's buffer, which is freed on return, so the caller gets a
  // deep copy.
  return image.copy();
}

QString X11Observer::title(xcb_window_t window) {
  auto reply = own(xcb_get_property_reply(
      _connection,
      xcb_get_property(_connection, 0, window, _atom("_NET_WM_NAME"), _atom("UTF8_STRING"), 0, 1024),
      nullptr));
  if (!reply || reply->format != 8) return {};
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
}

int X11Observer::xdotool(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(QStringLiteral("/usr/bin/xdotool"), arguments);
  // -1 stands for a failed start, a run of over 30 seconds or a crash, apart from the tool's own
  // exit codes.
  if (!process.waitForFinished(30'000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace zelmor::testing

/*
 * Changes a window's EWMH states and its size limits. setSkipTaskbar() and setAbove() both go
 * through _changeState(), which turns the names into atoms, sends the root window a _NET_WM_STATE
 * message and, while the window is not visible, also rewrites that property on the window itself.
 * Nothing is kept between calls, and without an X11 connection the state calls return early.
 */
#include "ui/desktop/system/x11_window_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace zelmor {

namespace {

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Creates the atom when the server has none of that name, so XCB_ATOM_NONE comes back only when
// the reply fails. Each call is a round trip to the server.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

}  // namespace

void X11WindowState::setSkipTaskbar(QWindow* window, bool skip) {
  _changeState(window, skip, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
}

void X11WindowState::setAbove(QWindow* window, bool above) {
  _changeState(window, above, "_NET_WM_STATE_ABOVE", nullptr);
}

void X11WindowState::_changeState(QWindow* window, bool add, const char* first, const char* second) {
  xcb_connection_t* connection = x11Connection();
  if (!connection || !window) return;
  // winId() creates the native window if there is none yet, so a state can be set before the first
  // show.
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
  const xcb_atom_t one = atom(connection, first);
  const xcb_atom_t two = second ? atom(connection, second) : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  if (state == XCB_ATOM_NONE || one == XCB_ATOM_NONE) return;

  // A mapped window asks the window manager (EWMH client message); an unmapped one carries the
  // state in its own property, which the manager reads when it maps it.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = state;
  message.data.data32[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD : _NET_WM_STATE_REMOVE
  message.data.data32[1] = one;
  message.data.data32[2] = two;
  message.data.data32[3] = 1;  // a normal application
  // EWMH has these messages sent to the root window with these two masks, because that is where
  // the window manager listens.
  xcb_send_event(connection, 0, rootOf(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));

  if (!window->isVisible()) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // Other states in the property have to survive, as the write below replaces it whole. The
    // atoms in question are filtered out first and appended again only when adding, so a repeated
    // call makes no duplicate: with {A, one} stored, adding one gives {A, one} and removing it
    // gives {A}.
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
      // The length is in bytes, four to an atom.
      const int count = xcb_get_property_value_length(reply.get()) / 4;
      for (int i = 0; i < count; ++i)
        if (values[i] != one && (two == XCB_ATOM_NONE || values[i] != two)) atoms.push_back(values[i]);
    }
    if (add) {
      atoms.push_back(one);
      if (two != XCB_ATOM_NONE) atoms.push_back(two);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  }
  xcb_flush(connection);
}

void X11WindowState::setSizeLimits(QWidget* window, const QSize& minimum, const QSize& maximum) {
  // Limits set before the window exists could not be changed later without a warning each.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  window->setMinimumSize(minimum);
  window->setMaximumSize(maximum);
}

}  // namespace zelmor

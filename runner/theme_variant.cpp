/*
 * Writes the current appearance into an X11 property of the top-level windows, over the xcb
 * connection Qt already holds. Three paths end in `_apply`: the constructor for windows that
 * exist, the event filter for those created later, and the appearance's change signal.
 */
#include "runner/theme_variant.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "ui/appearance.h"

namespace zelmor {

namespace {

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Turns a name into the X server's number for it. The 0 has the server create a missing name, so
// NONE here means the request failed. Each call waits for a round trip, and xcb's reply is freed
// with `std::free`.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

ThemeVariant::ThemeVariant(Appearance& appearance, QObject* parent)
    : QObject(parent), _appearance(appearance) {
  connect(&_appearance, &Appearance::changed, this, &ThemeVariant::_applyAll);
  if (qGuiApp) qGuiApp->installEventFilter(this);
  _applyAll();
}

bool ThemeVariant::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::PlatformSurface &&
      static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceCreated) {
    auto* window = qobject_cast<QWindow*>(watched);
    // Before the window is first mapped, so the manager draws it right from the start.
    if (window && window->isTopLevel()) _apply(window);
  }
  // False lets the event go on to its window; the filter only watches.
  return false;
}

void ThemeVariant::_applyAll() {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    _apply(window);
}

void ThemeVariant::_apply(QWindow* window) {
  xcb_connection_t* connection = x11Connection();
  // `handle()` is tested first because `winId()` would create the native window by itself.
  if (!connection || !window || !window->handle()) return;
  const xcb_atom_t variant = atom(connection, "_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const std::string_view value = _appearance.isDark() ? "dark" : "light";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant,
                      utf8, 8, static_cast<uint32_t>(value.size()), value.data());
  xcb_flush(connection);
}

}  // namespace zelmor

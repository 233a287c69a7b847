/*
 * Holds one global hot key. grab() turns a HID usage into a keysym and then a keycode, asks the X
 * server for that key on the root window under four lock states, and only then stores the key and
 * its callback. nativeEventFilter() compares presses with _grabbed and runs _onPressed. While
 * _grabbed is empty the filter passes events on; release() empties it, but the filter stays
 * installed until destruction.
 */
#include "ui/desktop/system/x11_hot_key_grab.h"

#include <xcb/xcb.h>
#include <QGuiApplication>

#include <array>
#include <cstdlib>

#include "core/app_log.h"

namespace zelmor {

namespace {

const QString area = QStringLiteral("HotKey");
constexpr std::uint8_t badAccess = 10;
// The lock modifiers a grab has to cover: CapsLock is Lock, NumLock is Mod2 on every common map.
constexpr std::uint16_t capsLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t numLock = XCB_MOD_MASK_2;
// One grab for each entry, since X matches a grab's modifiers exactly. Ctrl+Alt (0x0C) becomes
// 0x0C, 0x0E, 0x1C and 0x1E.
constexpr std::array<std::uint16_t, 4> lockCombinations{0, capsLock, numLock, capsLock | numLock};

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The first keycode whose map holds the keysym.
std::optional<std::uint8_t> keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const std::uint8_t first = setup->min_keycode;
  const std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* reply =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
  if (!reply) return std::nullopt;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int perCode = reply->keysyms_per_keycode;
  std::optional<std::uint8_t> found;
  for (int code = 0; code < count && !found; ++code) {
    for (int i = 0; i < perCode; ++i) {
      // The reply is a flat table with perCode entries for each keycode: at 7 per code, column 2
      // of row 3 is syms[23]. A match in any column counts, so a keysym reached only with Shift is
      // found too.
      if (syms[code * perCode + i] == keysym) {
        found = static_cast<std::uint8_t>(first + code);
        break;
      }
    }
  }
  // The caller owns an xcb reply, and syms points into this one, so it is freed only after the
  // search.
  std::free(reply);
  return found;
}

}  // namespace

X11HotKeyGrab::X11HotKeyGrab(QObject* parent) : QObject(parent) {}

X11HotKeyGrab::~X11HotKeyGrab() {
  release();
  // qApp can already be gone at exit. release() copes with that too, as ungrab() gives up without
  // a connection.
  if (_filterInstalled && qApp) qApp->removeNativeEventFilter(this);
}

std::optional<std::uint32_t> X11HotKeyGrab::keysymOf(std::uint32_t usage) {
  // Letters map to their lower-case keysyms (XK_a …), digits to XK_0 … XK_9.
  if (usage >= 0x00070004 && usage <= 0x0007001D) return 0x61 + (usage - 0x00070004);
  // HID digits run from 1 to 9 and then 0, while the keysyms start at 0, so zero is handled apart.
  // Usage 0x0007001F is the 2 key and gives 0x32.
  if (usage >= 0x0007001E && usage <= 0x00070026) return 0x31 + (usage - 0x0007001E);
  if (usage == 0x00070027) return 0x30;
  return std::nullopt;
}

std::uint16_t X11HotKeyGrab::modifierMaskOf(const HotKey& hotKey) {
  std::uint16_t mask = 0;
  if (hotKey.control) mask |= XCB_MOD_MASK_CONTROL;
  if (hotKey.alt) mask |= XCB_MOD_MASK_1;
  if (hotKey.shift) mask |= XCB_MOD_MASK_SHIFT;
  if (hotKey.meta) mask |= XCB_MOD_MASK_4;
  return mask;
}

bool X11HotKeyGrab::hasDisplay() {
  return connection() != nullptr;
}

// Any failure leaves no hot key at all, because the old one is released before the new one is
// tried.
bool X11HotKeyGrab::grab(const HotKey& hotKey, std::function<void()> onPressed) {
  release();
  xcb_connection_t* c = connection();
  if (!c) {
    AppLog::quietNote(area, QStringLiteral("grab"), QStringLiteral("no X11 display: the hot key is off"));
    return false;
  }
  const std::optional<std::uint32_t> keysym = keysymOf(hotKey.usage);
  const std::optional<std::uint8_t> keycode = keysym ? keycodeOf(c, *keysym) : std::nullopt;
  if (!keycode) {
    AppLog::quietNote(area, QStringLiteral("grab"), QStringLiteral("the key is not on the keyboard map"));
    return false;
  }
  const Grabbed wanted{*keycode, modifierMaskOf(hotKey)};
  const xcb_window_t root = rootWindow(c);
  bool refused = false;
  std::uint8_t errorCode = 0;
  for (const std::uint16_t locks : lockCombinations) {
    // The check waits for the server's answer, so a refusal is known here instead of arriving
    // later as an event. The error is the caller's to free.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, static_cast<std::uint16_t>(wanted.modifiers | locks),
                                wanted.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
      refused = true;
      errorCode = error->error_code;
      std::free(error);
    }
  }
  if (refused) {
    // Some of the four grabs may have been granted; letting all of them go leaves no key that
    // works only under certain locks.
    ungrab(wanted);
    AppLog::quietNote(area, QStringLiteral("grab"),
                      errorCode == badAccess
                          ? QStringLiteral("another program holds the key: the hot key is off")
                          : QStringLiteral("X error %1: the hot key is off").arg(errorCode));
    return false;
  }
  _grabbed = wanted;
  _onPressed = std::move(onPressed);
  if (!_filterInstalled) {
    qApp->installNativeEventFilter(this);
    _filterInstalled = true;
  }
  return true;
}

void X11HotKeyGrab::ungrab(const Grabbed& grabbed) {
  xcb_connection_t* c = connection();
  if (!c) return;
  const xcb_window_t root = rootWindow(c);
  for (const std::uint16_t locks : lockCombinations) {
    xcb_ungrab_key(c, grabbed.keycode, root, static_cast<std::uint16_t>(grabbed.modifiers | locks));
  }
  // xcb buffers requests, so without the flush the key could stay taken until something else is
  // sent.
  xcb_flush(c);
}

void X11HotKeyGrab::release() {
  if (_grabbed) ungrab(*_grabbed);
  _grabbed.reset();
  _onPressed = nullptr;
}

bool X11HotKeyGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!_grabbed || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only flags events made with SendEvent; the type is in the lower seven.
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  const auto* press = static_cast<const xcb_key_press_event_t*>(message);
  // Drops the lock bits and, above 0xFF, the pointer button bits. Ctrl+Alt with NumLock on arrives
  // as 0x1C and compares as 0x0C.
  const std::uint16_t modifiers = press->state & ~(capsLock | numLock) & 0xFF;
  if (press->detail != _grabbed->keycode || modifiers != _grabbed->modifiers) return false;
  // The action may let the grab go: run a copy.
  const std::function<void()> action = _onPressed;
  if (action) action();
  return true;
}

}  // namespace zelmor

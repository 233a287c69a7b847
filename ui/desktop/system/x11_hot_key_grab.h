#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/desktop/system/hot_key.h"

namespace zelmor {

// The global hot key on X11: a key grab on the root window through Qt's own connection to the X
// server, once for each combination of NumLock and CapsLock, so the key works whichever is on;
// presses arrive through a native event filter. Without X11, or when another client holds the
// key (BadAccess), there is no hot key and one log line says why.
class X11HotKeyGrab : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

public:
  explicit X11HotKeyGrab(QObject* parent = nullptr);
  ~X11HotKeyGrab() override;

  // Grabs the key (after letting the last one go); true when it is grabbed.
  bool grab(const HotKey& hotKey, std::function<void()> onPressed);
  void release();
  bool isGrabbed() const { return _grabbed.has_value(); }
  // Whether the app runs on an X11 display, where keys can be grabbed at all.
  static bool hasDisplay();

  // The X keysym of a HID usage of the letters and digits; none for any other usage.
  static std::optional<std::uint32_t> keysymOf(std::uint32_t usage);
  // The X modifier mask of the hot key's modifiers ("win" is Mod4).
  static std::uint16_t modifierMaskOf(const HotKey& hotKey);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
  struct Grabbed {
    std::uint8_t keycode = 0;
    std::uint16_t modifiers = 0;
  };
  void ungrab(const Grabbed& grabbed);

  std::optional<Grabbed> _grabbed;
  std::function<void()> _onPressed;
  bool _filterInstalled = false;
};

}  // namespace zelmor

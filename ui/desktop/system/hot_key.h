#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace zelmor {

// A system-wide hot key: modifiers and one key given by its USB HID usage (page 7).
struct HotKey {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;  // the logo key, "win"
  std::uint32_t usage = 0;
  QUuid identifier;

  // The setting's text, e.g. "ctrl+alt+z": lower-cased, split at "+", at least one recognised
  // modifier ("ctrl", "alt", "shift", "win"; other modifier words are ignored) and a last part of
  // "a" to "z" or "0" to "9". Anything else gives none.
  static std::optional<HotKey> parse(const QString& text);

  bool sameKeyAs(const HotKey& other) const {
    return control == other.control && alt == other.alt && shift == other.shift && meta == other.meta &&
           usage == other.usage;
  }
};

}  // namespace zelmor

/*
 * Turns the text of a hot key setting into modifier flags and a USB HID key usage, or into nothing
 * when the text does not fit.
 */
#include "ui/desktop/system/hot_key.h"

#include <QStringList>

namespace zelmor {

namespace {

constexpr std::uint32_t usageA = 0x00070004;
constexpr std::uint32_t usage1 = 0x0007001E;
constexpr std::uint32_t usage0 = 0x00070027;

std::optional<std::uint32_t> usageOf(const QString& key) {
  if (key.size() != 1) return std::nullopt;
  const char16_t c = key.at(0).unicode();
  // Letters have consecutive usages: "c" gives 0x00070004 + 2 = 0x00070006.
  if (c >= u'a' && c <= u'z') return usageA + (c - u'a');
  if (c >= u'1' && c <= u'9') return usage1 + (c - u'1');
  // Zero needs its own case, as its usage follows that of "9" instead of preceding "1".
  if (c == u'0') return usage0;
  return std::nullopt;
}

}  // namespace

std::optional<HotKey> HotKey::parse(const QString& text) {
  const QStringList parts = text.toLower().split(u'+');
  if (parts.size() < 2) return std::nullopt;
  HotKey hotKey;
  bool anyModifier = false;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString& part = parts.at(i);
    bool* flag = part == QStringLiteral("ctrl")    ? &hotKey.control
                 : part == QStringLiteral("alt")   ? &hotKey.alt
                 : part == QStringLiteral("shift") ? &hotKey.shift
                 : part == QStringLiteral("win")   ? &hotKey.meta
                                                   : nullptr;
    if (!flag) continue;
    *flag = true;
    anyModifier = true;
  }
  // Parts are not trimmed: "ctrl + z" ends in a part of two characters and gives none.
  const std::optional<std::uint32_t> usage = usageOf(parts.last());
  if (!anyModifier || !usage) return std::nullopt;
  hotKey.usage = *usage;
  // Random for each parse, so equal texts get different identifiers; `sameKeyAs` compares the keys
  // alone.
  hotKey.identifier = QUuid::createUuid();
  return hotKey;
}

}  // namespace zelmor

/*
 * Turns a latency into its colour, caption and bar count; the limits 120 and 250 stand in both
 * tint and litBars and must change together.
 */
#include "ui/widgets/latency.h"

#include "l10n/l10n.h"
#include "ui/palette.h"

namespace zelmor {

QColor Latency::tint() const {
  if (!_milliseconds) return Palette::ink();
  if (*_milliseconds < 120) return Palette::green();
  if (*_milliseconds < 250) return Palette::amber();
  return Palette::coral();
}

// A running measurement hides a value that is still held.
QString Latency::label() const {
  if (_measuring) return QStringLiteral("\u00B7\u00B7\u00B7");
  if (!_milliseconds) return QStringLiteral("\u2014");
  return L10n::vPNPing(*_milliseconds);
}

int Latency::litBars() const {
  if (!_milliseconds) return 0;
  if (*_milliseconds < 120) return 3;
  if (*_milliseconds < 250) return 2;
  return 1;
}

}  // namespace zelmor

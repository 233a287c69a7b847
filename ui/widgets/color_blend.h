#pragma once

#include <QColor>

namespace zelmor {

// The colour arithmetic of the drawings that fade or cross-fade a palette colour.
class ColorBlend {
public:
  // The colour with its alpha scaled by `opacity` (0..1).
  static QColor withOpacity(QColor color, qreal opacity);
  // The straight mix of two colours, channel by channel and alpha too: `from` at 0, `to` at 1;
  // `t` is clamped to 0..1.
  static QColor mixed(const QColor& from, const QColor& to, double t);
};

}  // namespace zelmor

/*
 * Works on channel values from 0 to 1 that are not premultiplied by alpha.
 */
#include "ui/widgets/color_blend.h"

#include <algorithm>

namespace zelmor {

// Scales the alpha the colour already has instead of replacing it: 0.5 at opacity 0.5 gives 0.25.
QColor ColorBlend::withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

QColor ColorBlend::mixed(const QColor& from, const QColor& to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
                          static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

}  // namespace zelmor

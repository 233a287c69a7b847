#pragma once

#include <QColor>
#include <QSizeF>

#include "ui/widgets/hero_state.h"

class QPainter;

namespace zelmor {

// The globe dial's ring of 72 ticks, every sixth a major one. It rests at a state's base alpha,
// or, while connecting, connected or disconnecting, a head runs round with a tail fading
// quadratically behind it.
class GlobeTickRing {
public:
  static constexpr int ticks = 72;

  // The state's colour, before its alpha is replaced.
  static QColor colour(HeroState state);
  // The alpha of tick `tick` (0 at the top, clockwise) at `t` seconds.
  static double alpha(HeroState state, int tick, double t, bool still);

  // The ring filling the area (0, 0, size).
  static void paint(QPainter& painter, const QSizeF& size, HeroState state, double t, bool still);
};

}  // namespace zelmor

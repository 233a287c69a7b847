/*
 * Draws the dial's ring as filled tick outlines whose alpha follows the state and the time. The
 * outlines depend on the size alone and one set is kept for all callers, so a frame of unchanged
 * size only works out 72 alphas, while a new size rebuilds the set.
 */
#include "ui/widgets/globe_tick_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ui/palette.h"

namespace zelmor {

namespace {

struct Look {
  double base;
  double tail;    // degrees behind the head; 0 for a ring without a head
  double period;  // seconds per turn
  int direction;  // 1 clockwise, -1 anticlockwise
};

// By the state's index: disconnected, connecting, connected, disconnecting, failed.
constexpr Look kLooks[] = {
    {0.1, 0, 0, 1}, {0.1, 150, 1.1, 1}, {0.3, 110, 7, 1}, {0.1, 150, 1.1, -1}, {0.4, 0, 0, 1},
};

// Unlike std::fmod this never gives a negative angle for a negative value: -90 by 360 is 270.
double floorMod(double value, double divisor) {
  return value - divisor * std::floor(value / divisor);
}

const Look& lookOf(HeroState state) {
  return kLooks[static_cast<int>(state)];
}

// The outlines of the ticks (lines with round caps, stroked once), kept for the last size.
const std::vector<QPainterPath>& tickShapes(const QSizeF& size) {
  static QSizeF keptFor;
  static std::vector<QPainterPath> shapes;
  if (shapes.empty() || keptFor != size) {
    keptFor = size;
    shapes.clear();
    // The margin of 2 holds the round caps, which reach half the stroke width (1.5 for a major
    // tick) past the line's end.
    const double outer = std::min(size.width(), size.height()) / 2 - 2;
    const QPointF centre(size.width() / 2, size.height() / 2);
    for (int tick = 0; tick < GlobeTickRing::ticks; ++tick) {
      const bool major = tick % 6 == 0;
      const double inner = outer * (1 - (major ? 0.085 : 0.05));
      const double angle = 5.0 * tick * std::numbers::pi / 180;  // clockwise from the top
      // y grows downwards, so angle 0 gives (0, -1), the top, and 90 degrees (tick 18) gives (1,
      // 0), the right.
      const QPointF direction(std::sin(angle), -std::cos(angle));
      QPainterPath line;
      line.moveTo(centre + direction * outer);
      line.lineTo(centre + direction * inner);
      QPainterPathStroker stroker;
      stroker.setWidth(major ? 3 : 2);
      stroker.setCapStyle(Qt::RoundCap);
      shapes.push_back(stroker.createStroke(line));
    }
  }
  return shapes;
}

}  // namespace

QColor GlobeTickRing::colour(HeroState state) {
  switch (state) {
    case HeroState::disconnected:
      return Palette::ink();
    case HeroState::failed:
      return Palette::coral();
    case HeroState::connecting:
    case HeroState::connected:
    case HeroState::disconnecting:
      break;
  }
  return Palette::accent();
}

double GlobeTickRing::alpha(HeroState state, int tick, double t, bool still) {
  const Look& look = lookOf(state);
  // This also keeps the period of 0 in the resting looks out of the divisions below.
  if (look.period <= 0 || still) return look.base;
  // At t = 0.275 a period of 1.1 is a quarter done: the head is at 90 when connecting, and at -90,
  // brought round to 270, when disconnecting.
  const double head = floorMod(floorMod(t, look.period) / look.period * 360 * look.direction, 360);
  // Measured against the direction of travel: with a clockwise head at 90, tick 12 (60 degrees) is
  // 30 behind, but tick 24 (120 degrees) is 330 behind and so past the tail.
  const double behind =
      look.direction > 0 ? floorMod(head - 5.0 * tick, 360) : floorMod(5.0 * tick - head, 360);
  if (behind >= look.tail) return look.base;
  // 30 behind in a tail of 150 gives a fade of 0.8, so a base of 0.1 rises to 0.1 + 0.9 * 0.64 =
  // 0.676.
  const double fade = 1 - behind / look.tail;
  return look.base + (1 - look.base) * fade * fade;
}

void GlobeTickRing::paint(QPainter& painter, const QSizeF& size, HeroState state, double t, bool still) {
  const double outer = std::min(size.width(), size.height()) / 2 - 2;
  if (outer <= 0) return;
  const QColor colour = GlobeTickRing::colour(state);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const auto& shapes = tickShapes(size);
  for (int tick = 0; tick < ticks; ++tick) {
    QColor fill = colour;  // the alpha is replaced, not multiplied
    fill.setAlphaF(static_cast<float>(alpha(state, tick, t, still)));
    painter.fillPath(shapes[tick], fill);
  }
  painter.restore();
}

}  // namespace zelmor

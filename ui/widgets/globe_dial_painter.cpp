/*
 * Paints one dial frame from a snapshot and works out the numbers its effects need. Ripple, pop
 * and shake depend only on the frame's time and the stamps of the last connect or failure, so they
 * keep nothing between frames. The shake moves the whole picture, while the pop's scale is undone
 * before the stars are drawn. The spin is the one argument a paint changes, inside the sphere's
 * paint.
 */
#include "ui/widgets/globe_dial_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/palette.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/globe_dial_sphere.h"
#include "ui/widgets/globe_dial_stars.h"
#include "ui/widgets/globe_night_glow.h"
#include "ui/widgets/globe_tick_ring.h"

namespace zelmor {

namespace {

constexpr double kRippleSeconds = 1.1;
constexpr double kPopSeconds = 1.2;
constexpr double kShakeSeconds = 0.42;

// Seconds since `at`, when the effect that starts then is still running.
std::optional<double> since(const std::optional<double>& at, const GlobeDialFrame& frame, double length) {
  // Reduced motion drops the effect altogether. The end is exclusive: with a length of 1.1, an
  // effect begun at 5 runs from 5 up to, but not including, 6.1.
  if (!at || frame.still) return std::nullopt;
  const double d = frame.t - *at;
  if (d < 0 || d >= length) return std::nullopt;
  return d;
}

}  // namespace

double GlobeDialPainter::bleed(double size, bool dark) {
  const double effects = 0.12 * size;
  return dark ? std::max(effects, GlobeNightGlow::reach(size)) : effects;
}

double GlobeDialPainter::glowTarget(HeroState state) {
  if (state == HeroState::connected) return 1;
  if (state == HeroState::connecting || state == HeroState::disconnecting) return 0.5;
  return 0;
}

double GlobeDialPainter::litTarget(HeroState state) {
  if (state == HeroState::connected) return 1;
  if (state == HeroState::connecting) return 0.5;
  return 0;
}

std::optional<GlobeDialPainter::Ripple> GlobeDialPainter::ripple(const GlobeDialFrame& frame) {
  const auto d = since(frame.connectedAt, frame, kRippleSeconds);
  if (!d) return std::nullopt;
  // As e goes from 0 to 1, the scale grows from 0.94 to 1.4 and the opacity falls from 0.7 to 0.
  const double e = Easing::easeOut(*d / kRippleSeconds);
  return Ripple{0.94 + 0.46 * e, 0.7 * (1 - e)};
}

double GlobeDialPainter::pop(const GlobeDialFrame& frame) {
  const auto d = since(frame.connectedAt, frame, kPopSeconds);
  if (!d) return 1;
  // Starts at 0.94, swings slightly past 1 (about 1.016 near 0.22 s) and is within 0.0001 of 1 by
  // the end, so the switch to exactly 1 does not show.
  return 1 - 0.06 * std::exp(-6 * *d) * std::cos(14 * *d);
}

double GlobeDialPainter::shake(const GlobeDialFrame& frame) {
  if (!frame.failedAt || frame.still) return 0;
  // Once the time is up the clamp holds v at 1 and the shift at 0. The first peak, at v = 1/12, is
  // about 9 pixels whatever the dial's size.
  const double v = std::clamp((frame.t - *frame.failedAt) / kShakeSeconds, 0.0, 1.0);
  return 10 * (1 - v) * std::sin(6 * std::numbers::pi * v);
}

void GlobeDialPainter::paint(QPainter& painter, const GlobeDialFrame& frame, GlobeSpin& spin) {
  const double s = frame.size;
  if (s <= 0) return;
  const QRectF square(0, 0, s, s);
  const QPointF centre = square.center();
  const double d = 0.8 * s;
  const QRectF sphere(centre - QPointF(d / 2, d / 2), QSizeF(d, d));

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(shake(frame), 0);

  if (Palette::dark()) GlobeNightGlow::paint(painter, square, frame.glow);
  GlobeTickRing::paint(painter, square.size(), frame.state, frame.t, frame.still);

  if (const auto wave = ripple(frame)) {
    painter.save();
    painter.setOpacity(painter.opacity() * wave->opacity);
    // Scaling works from the origin, so the centre is moved there and back.
    painter.translate(centre);
    painter.scale(wave->scale, wave->scale);
    painter.translate(-centre);
    QColor fill = Palette::accent();
    fill.setAlphaF(0.06f);
    painter.setPen(QPen(Palette::accent(), 2));
    painter.setBrush(fill);
    painter.drawEllipse(sphere.adjusted(1, 1, -1, -1));  // the border lies inside the circle
    painter.restore();
  }

  painter.save();
  const double scale = pop(frame);
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.translate(-centre);
  GlobeDialSphere::paint(painter, sphere, frame, spin);
  painter.restore();

  GlobeDialStars::paint(painter, frame);
  painter.restore();
}

}  // namespace zelmor

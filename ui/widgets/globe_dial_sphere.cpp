#include "ui/widgets/globe_dial_sphere.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/dot_globe.h"
#include "ui/widgets/globe_night_rim.h"
#include "ui/widgets/globe_spin.h"

namespace zelmor {

namespace {

constexpr QRgb kNightGrey = 0xFF6B7290;
constexpr QRgb kNightMarkerGrey = 0xFF8A90AA;

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

// The gradients' centre, (-0.3, -0.44) in the box's alignment units.
QPointF gradientCentre(const QRectF& box) {
  return box.center() + QPointF(-0.3 * box.width() / 2, -0.44 * box.height() / 2);
}

}  // namespace

GlobeMode GlobeDialSphere::modeOf(HeroState state) {
  switch (state) {
    case HeroState::connecting:
    case HeroState::disconnecting:
      return GlobeMode::spinning;
    case HeroState::connected:
      return GlobeMode::protected_;
    case HeroState::failed:
      return GlobeMode::failed;
    case HeroState::disconnected:
      break;
  }
  return GlobeMode::idle;
}

QColor GlobeDialSphere::dotColour(HeroState state) {
  const bool dark = Palette::dark();
  switch (state) {
    case HeroState::connected:
      return dark ? withAlpha(Palette::accentLight(), 0.9) : withAlpha(Palette::accent(), 0.8);
    case HeroState::connecting:
      return withAlpha(Palette::accent(), dark ? 0.6 : 0.45);
    case HeroState::disconnecting:
    case HeroState::disconnected:
    case HeroState::failed:
      break;
  }
  return dark ? withAlpha(QColor::fromRgba(kNightGrey), 0.5) : withAlpha(Palette::ink(), 0.3);
}

QColor GlobeDialSphere::markerColour(HeroState state) {
  switch (state) {
    case HeroState::connected:
    case HeroState::connecting:
      return Palette::accent();
    case HeroState::failed:
      return Palette::coral();
    case HeroState::disconnecting:
    case HeroState::disconnected:
      break;
  }
  return Palette::dark() ? QColor::fromRgba(kNightMarkerGrey) : withAlpha(Palette::ink(), 0.55);
}

QColor GlobeDialSphere::shadowColour(HeroState state) {
  const bool connected = state == HeroState::connected;
  if (Palette::dark()) return withAlpha(Qt::black, connected ? 0 : 0.45);
  return connected ? withAlpha(Palette::accent(), 0.24) : withAlpha(Palette::shadow(), 0.06);
}

void GlobeDialSphere::paint(QPainter& painter, const QRectF& box, const GlobeDialFrame& frame,
                            GlobeSpin& spin) {
  const GlobeMode mode = modeOf(frame.state);
  spin.advance(mode, frame.point, frame.still, frame.t);
  const bool dark = Palette::dark();
  const bool connected = frame.state == HeroState::connected;

  QPainterPath circle;
  circle.addEllipse(box);
  BoxShadow::paint(painter, circle, shadowColour(frame.state), QPointF(0, 10), 26);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QPointF focus = gradientCentre(box);
  QRadialGradient base(focus, 1.4 * box.width());
  base.setColorAt(0, dark ? QColor::fromRgba(0xFF222947) : Palette::white());
  base.setColorAt(1, dark ? QColor::fromRgba(0xFF0F1326) : Palette::surface());
  painter.setBrush(base);
  painter.drawEllipse(box);

  if (frame.glow > 0) {
    QRadialGradient glow(focus, 1.5 * box.width());
    glow.setColorAt(1.0 / 15,
                    dark ? withAlpha(QColor::fromRgba(0xFF2A3878), 0.6) : withAlpha(Palette::white(), 0.13));
    glow.setColorAt(1,
                    dark ? withAlpha(QColor::fromRgba(0xFF1B2550), 0.6) : withAlpha(Palette::accent(), 0.13));
    painter.save();
    painter.setOpacity(painter.opacity() * frame.glow);
    painter.setBrush(glow);
    painter.drawEllipse(box);
    painter.restore();
  }

  // The marker's rings may cross the rim: the dots' layer keeps inside the circle.
  painter.save();
  painter.setClipPath(circle, Qt::IntersectClip);
  const double inset = 0.02 * box.width();
  const QRectF dots = box.adjusted(inset, inset, -inset, -inset);
  painter.translate(dots.topLeft());
  DotGlobe::paint(painter, dots.size(), dotColour(frame.state), mode, markerColour(frame.state), frame.still,
                  frame.t, spin, frame.point);
  painter.restore();

  painter.setBrush(Qt::NoBrush);
  if (!dark || connected) {
    const double width = connected ? 1 : 1.5;
    const QColor rim =
        connected ? withAlpha(Palette::accent(), dark ? 0.4 : 0.22) : withAlpha(Palette::ink(), 0.05);
    painter.setPen(QPen(rim, width));
    painter.drawEllipse(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
  } else {
    GlobeNightRim::paint(painter, box);
  }
  painter.restore();
}

}  // namespace zelmor

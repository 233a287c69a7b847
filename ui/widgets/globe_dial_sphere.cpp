/*
 * Draws the sphere as three layers: a backdrop of shadow and shading, the dot globe, then a rim.
 * The frame's state is first mapped to a globe mode and to colours, which hold no state of their
 * own. The spin must advance before anything reads it, so that the clip test and the globe see the
 * same rotation. The backdrop comes from a single kept image that is redrawn when its inputs
 * change, while the globe is painted anew on every call.
 */
#include "ui/widgets/globe_dial_sphere.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/dot_globe.h"
#include "ui/widgets/globe_marker.h"
#include "ui/widgets/globe_night_rim.h"
#include "ui/widgets/globe_rotation.h"
#include "ui/widgets/globe_spin.h"
#include "ui/widgets/image_blur.h"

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
  // For a box 200 wide and high this is 30 left of the centre and 44 above it, so the light seems
  // to come from the upper left.
  return box.center() + QPointF(-0.3 * box.width() / 2, -0.44 * box.height() / 2);
}

// The shadow, the base and the glow overlay: the same from frame to frame except while the
// overlay fades, so the last one is kept and painted as one image.
struct Backdrop {
  QSizeF size;
  // A box whose left edge is at 30.4 has 0.4 here. The image is placed on whole logical pixels, so
  // this remainder has to be drawn into it and belongs to the key.
  QPointF offset;  // the box's corner within its pixel
  qreal ratio = 0;
  bool dark = false;
  QRgb shadow = 0;
  // With the ratio of 0, this keeps a fresh Backdrop from matching a real request, so the first
  // paint draws the image.
  double glow = -1;
  QImage image;
  QPointF corner;  // of the image, relative to the box's pixel-aligned corner

  // Compares the inputs only; the image and its corner are results and take no part.
  bool operator==(const Backdrop& o) const {
    return size == o.size && offset == o.offset && ratio == o.ratio && dark == o.dark && shadow == o.shadow &&
           glow == o.glow;
  }
};

void drawBackdrop(QPainter& painter, const QRectF& box, const QColor& shadow, double glowOpacity) {
  const bool dark = Palette::dark();
  QPainterPath circle;
  circle.addEllipse(box);
  BoxShadow::paint(painter, circle, shadow, QPointF(0, 10), 26);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QPointF focus = gradientCentre(box);
  // The farthest point of a round box's rim lies about 0.77 widths from the focus, so the circle
  // shows only the first 55 % or so of this gradient.
  QRadialGradient base(focus, 1.4 * box.width());
  base.setColorAt(0, dark ? QColor::fromRgba(0xFF222947) : Palette::white());
  base.setColorAt(1, dark ? QColor::fromRgba(0xFF0F1326) : Palette::surface());
  painter.setBrush(base);
  painter.drawEllipse(box);
  if (glowOpacity > 0) {
    // "From X to Y at alpha a": a on both stops.
    QRadialGradient glow(focus, 1.5 * box.width());
    // 1/15 of a radius of 1.5 widths is 0.1 widths: within that distance of the focus the first
    // colour is flat.
    glow.setColorAt(1.0 / 15,
                    dark ? withAlpha(QColor::fromRgba(0xFF2A3878), 0.6) : withAlpha(Palette::white(), 0.13));
    glow.setColorAt(1,
                    dark ? withAlpha(QColor::fromRgba(0xFF1B2550), 0.6) : withAlpha(Palette::accent(), 0.13));
    painter.setOpacity(painter.opacity() * glowOpacity);
    painter.setBrush(glow);
    painter.drawEllipse(box);
  }
  painter.restore();
}

void paintBackdrop(QPainter& painter, const QRectF& box, const QColor& shadow, double glowOpacity) {
  // One slot shared by all calls, without a lock, so painting must stay on one thread. A request
  // with other values replaces the image.
  static Backdrop kept;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPointF aligned(std::floor(box.left()), std::floor(box.top()));
  Backdrop wanted;
  wanted.size = box.size();
  wanted.offset = box.topLeft() - aligned;
  wanted.ratio = ratio;
  wanted.dark = Palette::dark();
  wanted.shadow = shadow.rgba();
  wanted.glow = glowOpacity;
  if (!(wanted == kept)) {
    // Room for the shadow's blur and offset on every side.
    const double margin = std::ceil(ImageBlur::reach(ImageBlur::sigmaForRadius(26) * ratio) / ratio) + 12;
    // The added 1 leaves room for the box's fractional offset, which is below one pixel.
    const QSizeF logical(std::ceil(box.width() + 1 + 2 * margin), std::ceil(box.height() + 1 + 2 * margin));
    wanted.image = QImage((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and what the circle and shadow leave uncovered must
    // stay clear.
    wanted.image.fill(Qt::transparent);
    wanted.image.setDevicePixelRatio(ratio);
    wanted.corner = QPointF(-margin, -margin);
    QPainter backdrop(&wanted.image);
    drawBackdrop(backdrop, QRectF(wanted.offset + QPointF(margin, margin), box.size()), shadow, glowOpacity);
    // The painter has to end before the copy below: a QImage still being painted on is copied in
    // full instead of shared.
    backdrop.end();
    kept = wanted;
  }
  painter.drawImage(aligned + kept.corner, kept.image);
}

// Tells whether a marker ring would leave the sphere, by building the marker for this frame's
// rotation and time and measuring its widest ring. Without a point, on the far side or with no
// rings the answer is no.
bool ringsCrossTheRim(const QRectF& box, const QRectF& dots, const GlobeDialFrame& frame, GlobeMode mode,
                      const GlobeSpin& spin) {
  if (!frame.point) return false;
  const double r = dots.width() / 2;
  const auto marker =
      GlobeMarker::of(GlobeRotation(spin), *frame.point, mode, frame.still, frame.t, dots.center(), r);
  if (!marker || marker->rings.empty()) return false;
  double reach = 0;
  for (const GlobeMarker::Ring& ring : marker->rings)
    reach = std::max(reach, ring.radius);
  const QPointF offset = marker->centre - box.center();
  // The 1 covers the outer half of the rings' 1.5 stroke. For a box 200 wide the dots' radius is
  // 96 and a ring grows to at most 0.26 * 96, about 25, so a marker nearer than about 74 to the
  // centre never needs the clip.
  return std::hypot(offset.x(), offset.y()) + reach + 1 > box.width() / 2;
}

}  // namespace

GlobeMode GlobeDialSphere::modeOf(HeroState state) {
  switch (state) {
    case HeroState::connecting:
    // Ending a connection spins the globe just as making one does; only the colours tell them
    // apart.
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
    // Disconnecting already takes the resting grey although its globe still spins.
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
  // In the dark theme a connected sphere's shadow is fully transparent. The colour is part of the
  // backdrop's key, so a change here redraws the image.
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
  paintBackdrop(painter, box, shadowColour(frame.state), frame.glow);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The dots lie inside the circle; the marker's rings may cross the rim, and only then is the
  // globe clipped to it (a clip path costs about a fifth of the globe's frame).
  painter.save();
  const double inset = 0.02 * box.width();
  const QRectF dots = box.adjusted(inset, inset, -inset, -inset);
  // Set inside the inner save, so the rim below is drawn unclipped; intersecting keeps a clip the
  // caller has set.
  if (ringsCrossTheRim(box, dots, frame, mode, spin)) painter.setClipPath(circle, Qt::IntersectClip);
  // The globe is given only a size, so the origin is moved to the dots' corner.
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
    // Moved in by half the pen's width, so the stroke's outer edge touches the box and does not
    // pass it.
    painter.drawEllipse(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
  } else {
    GlobeNightRim::paint(painter, box);
  }
  painter.restore();
}

}  // namespace zelmor

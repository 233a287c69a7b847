/*
 * Places a location on the turned globe and draws its mark there. The first step fixes position,
 * fade and rings for one moment; painting then only needs a colour and the same radius, and lays
 * the rings under the disc and core.
 */
#include "ui/widgets/globe_marker.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/widgets/globe_rotation.h"

namespace zelmor {

std::optional<GlobeMarker> GlobeMarker::of(const GlobeRotation& rotation, const GeoPoint& point,
                                           GlobeMode mode, bool still, double t, QPointF centre, double r) {
  const Vec3 turned = rotation.apply(point.unit());
  if (turned.z <= 0) return std::nullopt;
  const double sphere = 0.97 * r;
  GlobeMarker marker;
  // Screen y runs downwards, hence the minus.
  marker.centre = QPointF(centre.x() + turned.x * sphere, centre.y() - turned.y * sphere);
  // A depth of 0.2 gives 0.6; from 1/3 on the mark is full.
  marker.fade = std::min(3 * turned.z, 1.0);
  if ((mode == GlobeMode::spinning || mode == GlobeMode::protected_) && !still) {
    for (const double offset : {0.0, 1.2}) {
      const double phase = offset + t;
      // The floor keeps q from 0 up to 1. At t = 0.6 the rings have q = 0.25 and 0.75, so radii of
      // 0.095 r and 0.205 r.
      const double q = (phase - ringPeriod * std::floor(phase / ringPeriod)) / ringPeriod;
      marker.rings.push_back({(0.04 + 0.22 * q) * r, 0.45 * (1 - q) * marker.fade});
    }
  }
  return marker;
}

void GlobeMarker::paint(QPainter& painter, const QColor& colour, double r) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  for (const Ring& ring : rings) {
    QColor stroke = colour;
    // The ring's alpha already includes the fade.
    stroke.setAlphaF(static_cast<float>(colour.alphaF() * ring.alpha));
    painter.setPen(QPen(stroke, 1.5));
    painter.drawEllipse(centre, ring.radius, ring.radius);
  }
  painter.setPen(Qt::NoPen);
  QColor white(Qt::white);
  white.setAlphaF(static_cast<float>(fade));
  painter.setBrush(white);
  painter.drawEllipse(centre, 0.067 * r, 0.067 * r);
  QColor core = colour;
  core.setAlphaF(static_cast<float>(colour.alphaF() * fade));
  painter.setBrush(core);
  painter.drawEllipse(centre, 0.045 * r, 0.045 * r);
  painter.restore();
}

}  // namespace zelmor

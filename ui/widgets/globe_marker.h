#pragma once

#include <QColor>
#include <QPointF>
#include <optional>
#include <vector>

#include "ui/widgets/geo_point.h"
#include "ui/widgets/globe_mode.h"

class QPainter;

namespace zelmor {

class GlobeRotation;

// The mark of a location on the dot globe: a white disc with a coloured core, fading out within
// the outer third of the way to the rim, and while connecting or connected two rings that grow
// out of it and fade over 2.4 s, half a period apart.
struct GlobeMarker {
  struct Ring {
    double radius;  // in pixels
    double alpha;   // times the marker colour's own alpha
  };

  QPointF centre;
  double fade = 1;  // the alpha of the white disc
  std::vector<Ring> rings;

  static constexpr double ringPeriod = 2.4;

  // The marker of `point` on a globe of radius `r` (the sphere's screen radius is 0.97 r) around
  // `centre`; none when the point faces away.
  static std::optional<GlobeMarker> of(const GlobeRotation& rotation, const GeoPoint& point, GlobeMode mode,
                                       bool still, double t, QPointF centre, double r);

  void paint(QPainter& painter, const QColor& colour, double r) const;
};

}  // namespace zelmor

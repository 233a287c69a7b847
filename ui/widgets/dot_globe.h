#pragma once

#include <QColor>
#include <QSizeF>
#include <optional>

#include "ui/widgets/geo_point.h"
#include "ui/widgets/globe_mode.h"
#include "ui/widgets/globe_spin.h"

class QPainter;

namespace zelmor {

// The dot globe: the land grid's points on a sphere, turned so the view centre faces the viewer,
// in five depth bands that grow smaller and fainter towards the rim, with a marker on the given
// location. It keeps no state: the view comes from the caller's spin, of which it reads only
// `lon` and `tilt`.
class DotGlobe {
public:
  static constexpr int bands = 5;
  // Dots this close to the rim or beyond are not drawn.
  static constexpr double rimDepth = 0.02;

  // The band of a dot at `depth` (its z after the turn): 0 at the rim to 4 facing the viewer.
  static int bandOf(double depth);
  // The band's alpha factor: 0.262, 0.426, 0.59, 0.754, 0.918.
  static double bandAlpha(int band);
  // The radius of a dot at `depth` on a globe of radius `r`.
  static double dotRadius(double depth, double r);

  // One frame into the area (0, 0, size) of the painter; `still` is the platform's request for
  // reduced motion, `t` the time in seconds.
  static void paint(QPainter& painter, const QSizeF& size, const QColor& dotColour, GlobeMode mode,
                    const QColor& markerColour, bool still, double t, const GlobeSpin& spin,
                    const std::optional<GeoPoint>& point);
};

}  // namespace zelmor

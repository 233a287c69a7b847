#pragma once

#include <QRectF>

class QPainter;

namespace zelmor {

// The dark theme's rim of the globe dial's sphere: a thin oval inset 0.75 from the sphere's box,
// white fading from 0.1 at the top to 0.02 at the bottom. It never changes, so it is drawn once
// per size and device pixel ratio and kept.
class GlobeNightRim {
public:
  static void paint(QPainter& painter, const QRectF& box);
  // How often the rim has been drawn afresh (not taken from the kept image).
  static int drawnCount();
};

}  // namespace zelmor

#pragma once

#include <QPointF>

#include "ui/widgets/globe_dial_frame.h"

class QPainter;

namespace zelmor {

// The globe dial's two stars: 40 by 40 boxes at the top of the square beyond its leading edge and
// at the bottom beyond its trailing edge, each an unlit image under its lit form. While connected
// or busy they pulse in turn over 3.6 s, growing by up to 12 % and turning up to 8 degrees.
class GlobeDialStars {
public:
  static constexpr double box = 40;

  struct Pose {
    QPointF topLeft;  // of the box, in the square's coordinates
    double scale = 1;
    double angle = 0;  // degrees, clockwise
  };
  static Pose pose(const GlobeDialFrame& frame, bool top);

  // The image path of a star: "up" or "down", unlit or lit.
  static QString imagePath(bool top, bool lit);

  static void paint(QPainter& painter, const GlobeDialFrame& frame);
};

}  // namespace zelmor

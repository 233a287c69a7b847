#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace zelmor {

// A drop shadow: the shape in the shadow's colour, moved by an offset and blurred by a blur
// radius (sigma 0.57735 r + 0.5). The blurred image is kept in the blur cache.
class BoxShadow {
public:
  // Paints the shadow of `shape` (in the painter's coordinates) under whatever is painted next.
  static void paint(QPainter& painter, const QPainterPath& shape, const QColor& color, QPointF offset,
                    double blurRadius);
};

}  // namespace zelmor

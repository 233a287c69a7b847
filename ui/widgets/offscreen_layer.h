#pragma once

#include <QRectF>
#include <functional>

class QPainter;

namespace zelmor {

// Group opacity: what `paint` draws is painted into a layer of its own at the device's pixel
// ratio and the layer is then painted at `opacity`, so overlapping parts do not show through
// each other as they would if each part were painted translucent.
class OffscreenLayer {
public:
  static void paint(QPainter& painter, const QRectF& area, qreal opacity,
                    const std::function<void(QPainter&)>& paint);
};

}  // namespace zelmor

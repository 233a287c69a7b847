/*
 * Fades a whole drawing as one by way of a temporary image, which it skips when the result would
 * be invisible or fully opaque.
 */
#include "ui/widgets/offscreen_layer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace zelmor {

void OffscreenLayer::paint(QPainter& painter, const QRectF& area, qreal opacity,
                           const std::function<void(QPainter&)>& paint) {
  if (opacity <= 0 || area.isEmpty()) return;
  if (opacity >= 1) {
    paint(painter);
    return;
  }
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Grown outwards to whole units, so partly covered edges fit: 10.4 to 20.2 becomes 10 to 21.
  const QRectF aligned(std::floor(area.left()), std::floor(area.top()),
                       std::ceil(area.right()) - std::floor(area.left()),
                       std::ceil(area.bottom()) - std::floor(area.top()));
  QImage layer((aligned.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  layer.setDevicePixelRatio(ratio);
  {
    // The inner scope ends this painter before the image is drawn. Its translation lets the
    // callback keep the caller's coordinates.
    QPainter layerPainter(&layer);
    layerPainter.setRenderHints(painter.renderHints());
    layerPainter.translate(-aligned.topLeft());
    paint(layerPainter);
  }
  painter.save();
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(aligned.topLeft(), layer);
  painter.restore();
}

}  // namespace zelmor

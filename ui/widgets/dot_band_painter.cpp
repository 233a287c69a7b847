#include "ui/widgets/dot_band_painter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zelmor {

namespace {

// The one layer the bands are painted into, one band after the other.
QImage& layerFor(QSize pixels, qreal ratio) {
  static QImage layer;
  if (layer.size() != pixels || layer.devicePixelRatio() != ratio) {
    layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
  }
  return layer;
}

}  // namespace

void DotBandPainter::paint(QPainter& painter, const QRectF& area, const QColor& colour, const Bands& dots,
                           const std::array<double, bands>& alphas) {
  if (area.isEmpty() || colour.alpha() == 0) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF aligned(std::floor(area.left()), std::floor(area.top()),
                       std::ceil(area.right()) - std::floor(area.left()),
                       std::ceil(area.bottom()) - std::floor(area.top()));
  QImage& layer = layerFor((aligned.size() * ratio).toSize(), ratio);
  QColor opaque = colour;
  opaque.setAlpha(255);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int band = 0; band < bands; ++band) {
    if (dots[band].empty()) continue;
    layer.fill(Qt::transparent);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);  // overlapping dots stay filled
    for (const Dot& dot : dots[band])
      path.addEllipse(QPointF(dot.x - aligned.left(), dot.y - aligned.top()), dot.radius, dot.radius);
    {
      QPainter layerPainter(&layer);
      layerPainter.setRenderHint(QPainter::Antialiasing);
      layerPainter.fillPath(path, opaque);
    }
    painter.setOpacity(colour.alphaF() * alphas[band]);
    painter.drawImage(aligned.topLeft(), layer);
  }
  painter.restore();
}

}  // namespace zelmor

/*
 * Draws a shadow in two stages: a blurred image of the shape, made on a cache miss, and a plain
 * image draw on every paint. The image is built around the origin, and the shape's position and
 * the offset are applied only when it is drawn, so moving a shape reuses its image.
 */
#include "ui/widgets/box_shadow.h"

#include <QHashFunctions>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "ui/palette.h"
#include "ui/widgets/blur_cache.h"
#include "ui/widgets/image_blur.h"

namespace zelmor {

namespace {

// Names the shape by its outline, so equal shapes anywhere on the screen share one image.
QString stateOf(const QPainterPath& shape, const QColor& color, double blurRadius) {
  size_t hash = 0;
  for (int i = 0; i < shape.elementCount(); ++i) {
    const QPainterPath::Element element = shape.elementAt(i);
    hash = qHashMulti(hash, static_cast<int>(element.type), element.x, element.y);
  }
  return QStringLiteral("shadow %1 %2 %3").arg(hash).arg(color.rgba(), 8, 16).arg(blurRadius);
}

}  // namespace

void BoxShadow::paint(QPainter& painter, const QPainterPath& shape, const QColor& color, QPointF offset,
                      double blurRadius) {
  if (shape.isEmpty() || color.alpha() == 0) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF bounds = shape.boundingRect();
  // Moving the outline to the origin keeps the position out of the hash and the key.
  const QPainterPath local = shape.translated(-bounds.topLeft());
  const double sigma = ImageBlur::sigmaForRadius(blurRadius);
  // The reach is measured in device pixels and brought back to whole logical ones: 15 at ratio 2
  // is 7.5, so the margin is 8.
  const qreal margin = std::ceil(ImageBlur::reach(sigma * ratio) / ratio);
  const QSize logicalSize(static_cast<int>(std::ceil(bounds.width() + 2 * margin)),
                          static_cast<int>(std::ceil(bounds.height() + 2 * margin)));
  const BlurCache::Key key{stateOf(local, color, blurRadius), logicalSize, ratio, Palette::dark()};
  const QImage image = BlurCache::image(key, [&] {
    QImage canvas((QSizeF(logicalSize) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(ratio);
    QPainter shapePainter(&canvas);
    shapePainter.setRenderHint(QPainter::Antialiasing);
    shapePainter.translate(margin, margin);
    shapePainter.fillPath(local, color);
    shapePainter.end();
    return ImageBlur::blurred(canvas, sigma * ratio);
  });
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Stepping back by the margin puts the shape's own corner, not the image's, at the offset
  // position.
  painter.drawImage(bounds.topLeft() - QPointF(margin, margin) + offset, image);
  painter.restore();
}

}  // namespace zelmor

#pragma once

#include <QImage>
#include <QWidget>

namespace zelmor::testing {

// What a widget paints, on a transparent canvas at the given device pixel ratio.
inline QImage widgetImage(QWidget& widget, qreal ratio = 1) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(ratio);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Pixels of the image that are opaque and white or nearly so (an icon's inside, not its soft edge).
inline int whitePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      count += qAlpha(p) == 255 && qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
    }
  }
  return count;
}

}  // namespace zelmor::testing

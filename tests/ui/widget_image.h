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

}  // namespace zelmor::testing

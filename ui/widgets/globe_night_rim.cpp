/*
 * Draws a faint white ring, brighter at the top, once into an image and reuses that until the
 * box's size or the device pixel ratio changes. The kept image and the count of drawings live in
 * one shared static.
 */
#include "ui/widgets/globe_night_rim.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace zelmor {

namespace {

struct Kept {
  QImage image;
  QSizeF size;
  qreal ratio = 0;
  int drawn = 0;
};

Kept& kept() {
  static Kept instance;
  return instance;
}

QImage drawn(const QSizeF& size, qreal ratio) {
  // Rounded up so a fractional size loses no edge: 200.3 at a ratio of 1.5 is 300.45, so 301
  // pixels.
  const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                     static_cast<int>(std::ceil(size.height() * ratio)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, size.height());
  QColor top(Qt::white);
  top.setAlphaF(0.1f);
  QColor bottom(Qt::white);
  bottom.setAlphaF(0.02f);
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.setPen(QPen(QBrush(gradient), 1.5));
  painter.setBrush(Qt::NoBrush);
  // 0.75 is half the pen's width; without it the image's edges would cut the stroke.
  painter.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(0.75, 0.75, -0.75, -0.75));
  return image;
}

}  // namespace

void GlobeNightRim::paint(QPainter& painter, const QRectF& box) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  Kept& rim = kept();
  if (rim.image.isNull() || rim.size != box.size() || rim.ratio != ratio) {
    rim.image = drawn(box.size(), ratio);
    rim.size = box.size();
    rim.ratio = ratio;
    ++rim.drawn;
  }
  painter.save();
  // The box's corner may fall between pixels, so the image is drawn with smoothing.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(box.topLeft(), rim.image);
  painter.restore();
}

int GlobeNightRim::drawnCount() {
  return kept().drawn;
}

}  // namespace zelmor

/*
 * Paints two overlapping squares through OffscreenLayer and compares alpha where one square lies
 * with alpha where both do. Drawing the same squares directly at half opacity gives the contrast,
 * and counting callback runs covers the opacities 0 and 1.
 */
#include "ui/widgets/offscreen_layer.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

using zelmor::OffscreenLayer;

void twoSquares(QPainter& painter) {
  painter.fillRect(QRectF(10, 10, 40, 40), Qt::red);
  painter.fillRect(QRectF(30, 30, 40, 40), Qt::red);
}

TEST(OffscreenLayer, OverlappingPartsDoNotShowThroughEachOther) {
  QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
  for (const qreal ratio : {1.0, 2.0}) {
    // The image grows with the ratio while the painter keeps logical coordinates, so each sampled
    // point is multiplied by the ratio too.
    image = QImage(QSize(80, 80) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    OffscreenLayer::paint(painter, QRectF(0, 0, 80, 80), 0.5, twoSquares);
    painter.end();
    const int alone = qAlpha(image.pixel(QPoint(15, 15) * ratio));
    const int overlap = qAlpha(image.pixel(QPoint(40, 40) * ratio));
    EXPECT_NEAR(alone, 128, 1);
    EXPECT_EQ(overlap, alone);
    EXPECT_EQ(qAlpha(image.pixel(QPoint(75, 5) * ratio)), 0);
  }

  // Painting each part translucent instead lets the overlap show.
  image = QImage(80, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter direct(&image);
  direct.setOpacity(0.5);
  twoSquares(direct);
  direct.end();
  // Half over half gives 0.75, about 191, against 128 for one square: a gap of some 63.
  EXPECT_GT(qAlpha(image.pixel(40, 40)), qAlpha(image.pixel(15, 15)) + 40);
}

TEST(OffscreenLayer, FullOpacityPaintsDirectlyAndNoneNotAtAll) {
  QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  int calls = 0;
  OffscreenLayer::paint(painter, QRectF(0, 0, 80, 80), 0, [&](QPainter&) { ++calls; });
  EXPECT_EQ(calls, 0);
  OffscreenLayer::paint(painter, QRectF(0, 0, 80, 80), 1, [&](QPainter& p) {
    ++calls;
    // The same painter comes back, so no layer lies between.
    EXPECT_EQ(&p, &painter);
  });
  EXPECT_EQ(calls, 1);
}

}  // namespace

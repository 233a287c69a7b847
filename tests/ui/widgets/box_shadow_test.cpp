/*
 * Paints one shadow on an empty image and probes the alpha of single pixels for its strength,
 * offset and softness, then checks that one blur was cached.
 */
#include "ui/widgets/box_shadow.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "ui/widgets/blur_cache.h"

namespace {

using zelmor::BoxShadow;

TEST(BoxShadow, LiesUnderTheShapeMovedByItsOffsetAndBlurred) {
  zelmor::BlurCache::clear();
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QPainterPath circle;
  circle.addEllipse(QRectF(28, 28, 44, 44));
  QColor colour(0x2A, 0x2A, 0x2A);
  colour.setAlphaF(0.10);
  BoxShadow::paint(painter, circle, colour, QPointF(0, 4), 12);
  painter.end();

  // The circle's middle (50, 50) moved down by 4; 10 % of 255 is 25.5.
  const int centre = qAlpha(image.pixel(50, 54));
  EXPECT_NEAR(centre, 25, 2) << "10 % where the blur does not reach the middle's value down";
  // Both points lie 30 from the unmoved middle, so only the offset can make them differ.
  EXPECT_GT(qAlpha(image.pixel(50, 80)), qAlpha(image.pixel(50, 20))) << "moved down";
  EXPECT_EQ(qAlpha(image.pixel(22, 54)), qAlpha(image.pixel(77, 54))) << "not moved across";
  EXPECT_GT(qAlpha(image.pixel(50, 76)), 0) << "soft beyond the shape's edge";
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(zelmor::BlurCache::size(), 1);
  zelmor::BlurCache::clear();
}

}  // namespace

/*
 * Checks the sparkline's geometry from the elements of its path, and its stroke from pixels
 * painted into a transparent image. Values are scaled against the largest one, with two pixels
 * kept free at the top and bottom, so on the 40-high canvas they run from y = 38 up to y = 2.
 */
#include "ui/desktop/kit/sparkline.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using zelmor::Sparkline;

const QSizeF canvas(120, 40);

TEST(SparklineTest, FewerThanTwoValuesDrawNothing) {
  EXPECT_TRUE(Sparkline::path({}, canvas).isEmpty());
  EXPECT_TRUE(Sparkline::path({5}, canvas).isEmpty());
  QImage image(canvas.toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Sparkline::paint(painter, canvas, {5}, Qt::red);
  // Painting must be finished before the image's pixels are read.
  painter.end();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
  }
}

TEST(SparklineTest, AllZerosLieFlatTwoAboveTheBottom) {
  // With all zeros the largest value is zero too, so scaling by it must not divide by zero; the
  // points rest on the baseline, 40 − 2 = 38.
  const QPainterPath path = Sparkline::path({0, 0, 0, 0}, canvas);
  // One move-to, then three elements for each of the three cubics that join four points.
  ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
  for (int i = 0; i < path.elementCount(); ++i)
    EXPECT_DOUBLE_EQ(path.elementAt(i).y, 38) << i;
  EXPECT_DOUBLE_EQ(path.elementAt(0).x, 0);
  EXPECT_DOUBLE_EQ(path.elementAt(path.elementCount() - 1).x, 120);
}

TEST(SparklineTest, TwoValuesAreOneCubicWithBothControlPointsAtTheMidpoint) {
  const QPainterPath path = Sparkline::path({10, 40}, canvas);
  ASSERT_EQ(path.elementCount(), 4);
  EXPECT_TRUE(path.elementAt(0).isMoveTo());
  EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
  // Start at 10 of 40: (h − 2) − 0.25 (h − 4) = 29; the largest reaches 2 below the top.
  EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 29));
  // The first control point keeps the start's height and the second the end's, both at x = 60, so
  // the curve leaves and arrives level.
  EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(60, 29));
  EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(60, 2));
  EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(120, 2));
}

TEST(SparklineTest, IsStrokedRoundCappedInItsColour) {
  QImage image(canvas.toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Two zeros give a level line at y = 38, which fixes the row to probe.
  Sparkline::paint(painter, canvas, {0, 0}, QColor(0, 0, 255));
  painter.end();
  EXPECT_EQ(image.pixelColor(60, 38).blue(), 255);
  EXPECT_EQ(qAlpha(image.pixel(60, 20)), 0) << "not filled";
  EXPECT_GT(qAlpha(image.pixel(0, 38)), 0) << "round cap reaches the start";
}

}  // namespace

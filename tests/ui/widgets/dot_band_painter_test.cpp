#include "ui/widgets/dot_band_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using zelmor::DotBandPainter;

TEST(DotBandPainter, OverlappingDotsOfABandAreOneShapeAtTheBandsAlpha) {
  QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  DotBandPainter::Bands dots;
  dots[2] = {{20, 15, 8}, {30, 15, 8}, {25, 15, 8}};
  {
    QPainter painter(&image);
    DotBandPainter::paint(painter, QRectF(0, 0, 60, 30), QColor(0, 0, 255), dots, {0.2, 0.4, 0.5, 0.8, 1});
  }
  // Inside one dot, inside two and inside all three: the same alpha, no hole and no doubling.
  for (const QPoint p : {QPoint(14, 15), QPoint(22, 15), QPoint(25, 15), QPoint(35, 15)}) {
    EXPECT_EQ(image.pixel(p), image.pixel(25, 15)) << p.x();
    EXPECT_NEAR(qAlpha(image.pixel(p)), 0.5 * 255, 1) << p.x();
  }
  EXPECT_EQ(qAlpha(image.pixel(45, 15)), 0);
}

}  // namespace

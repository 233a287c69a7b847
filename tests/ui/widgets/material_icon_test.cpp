/*
 * Checks icon drawing from two sides: the vector outline an icon name yields, and the pixels left
 * when the icon is painted on a clear square. The fixture installs the fonts before each test,
 * because both sides draw on them. Widths, heights and pixel counts are compared with loose
 * bounds, so no exact glyph shape is fixed here.
 */
#include "ui/widgets/material_icon.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "ui/fonts.h"

namespace {

using zelmor::MaterialIcon;

// Pixels the icon covers when painted in a size square.
int coverage(const QString& name, int size, int weight) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  MaterialIcon::paint(painter, name, QRectF(0, 0, size, size), Qt::black, weight);
  painter.end();
  int covered = 0;
  for (int y = 0; y < size; ++y) {
    // Edge pixels are partly covered; counting from alpha 128 up makes the sum close to the icon's
    // area.
    for (int x = 0; x < size; ++x)
      covered += qAlpha(image.pixel(x, y)) > 127;
  }
  return covered;
}

class MaterialIconTest : public ::testing::Test {
protected:
  void SetUp() override { zelmor::Fonts::install(); }
};

TEST_F(MaterialIconTest, LigatureNamesBecomeOneGlyphInsideTheirSquare) {
  for (const char* name : {"public", "people", "wifi_off", "check"}) {
    const QPainterPath outline = MaterialIcon::outline(QLatin1String(name), 24);
    ASSERT_FALSE(outline.isEmpty()) << name;
    const QRectF bounds = outline.boundingRect();
    EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(bounds)) << name;
    // Material icons fill most of their square, around its centre.
    EXPECT_GT(bounds.width(), 12) << name;
    EXPECT_NEAR(bounds.center().x(), 12, 2) << name;
    EXPECT_NEAR(bounds.center().y(), 12, 3) << name;
  }
  EXPECT_NE(MaterialIcon::outline(QStringLiteral("public"), 24).boundingRect(),
            MaterialIcon::outline(QStringLiteral("check"), 24).boundingRect());
}

TEST_F(MaterialIconTest, ANameWithoutALigatureDrawsNothing) {
  // "publicx" starts with a real name, so matching only the beginning would wrongly draw an icon.
  for (const char* name : {"no_such_icon", "", "publicx"}) {
    EXPECT_TRUE(MaterialIcon::outline(QLatin1String(name), 24).isEmpty()) << name;
    EXPECT_EQ(coverage(QLatin1String(name), 24, 400), 0) << name;
  }
}

TEST_F(MaterialIconTest, TheHeaviestWeightStrokesTheOutline) {
  for (const int size : {18, 48}) {
    const int regular = coverage(QStringLiteral("check"), size, 400);
    const int heavy = coverage(QStringLiteral("check"), size, 900);
    ASSERT_GT(regular, 0);
    // With 100 pixels at weight 400, weight 900 must cover 106 to 199.
    EXPECT_GT(heavy, regular * 1.05) << size;
    EXPECT_LT(heavy, regular * 2) << size;
  }
}

}  // namespace

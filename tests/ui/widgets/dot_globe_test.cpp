/*
 * Paints globe frames into a transparent 240 px image and reads pixels back to check the depth
 * bands, the outline of the sphere, the city marker and its rings. The pixel tests go through
 * frame(), while nearestDot() and the marker tests work out by themselves where a point must land.
 * They share one projection: a rotated unit vector times 0.97 r, added to the centre (r, r), with
 * y subtracted because image rows grow downwards.
 */
#include "ui/widgets/dot_globe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/widgets/globe_rotation.h"
#include "ui/widgets/land_mask.h"

namespace {

using zelmor::DotGlobe;
using zelmor::GeoPoint;
using zelmor::GlobeMode;
using zelmor::GlobeRotation;
using zelmor::GlobeSpin;
using zelmor::LandMask;

constexpr int side = 240;
constexpr double r = side / 2.0;
const QColor dotColour(40, 90, 200);
const QColor markerColour(230, 80, 60);
const std::optional<GeoPoint> london = GeoPoint::city(QStringLiteral("London"));

QImage frame(GlobeMode mode, bool still, double t, const GlobeSpin& spin,
             const std::optional<GeoPoint>& point, QColor dots = dotColour) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DotGlobe::paint(painter, QSizeF(side, side), dots, mode, markerColour, still, t, spin, point);
  // The painter finishes before the image is returned, so nothing is still drawing on it when the
  // caller reads pixels.
  painter.end();
  return image;
}

TEST(DotGlobe, BandsRunFromTheRimToTheFront) {
  struct Case {
    double depth;
    int band;
    double alpha;
  };
  // Bands are fifths of the depth with the lower bound included: 0.199 is still band 0 and 0.2
  // opens band 1. Depth 1.0 stays in band 4 instead of opening a sixth. Alpha rises by 0.164 a
  // band, so 0.262 + 4 x 0.164 = 0.918.
  const Case cases[] = {{0.021, 0, 0.262}, {0.199, 0, 0.262}, {0.2, 1, 0.426}, {0.5, 2, 0.59},
                        {0.79, 3, 0.754},  {0.8, 4, 0.918},   {1.0, 4, 0.918}};
  for (const Case& c : cases) {
    EXPECT_EQ(DotGlobe::bandOf(c.depth), c.band) << c.depth;
    EXPECT_NEAR(DotGlobe::bandAlpha(DotGlobe::bandOf(c.depth)), c.alpha, 1e-12) << c.depth;
  }
  EXPECT_NEAR(DotGlobe::dotRadius(1, r), 0.017 * r, 1e-12) << "a dot facing the viewer";
  // Both radii fit 0.010 + 0.007 x depth, which gives about 0.0101 at the rim depth of 0.02, the
  // figure the outline test builds on.
  EXPECT_NEAR(DotGlobe::dotRadius(0.5, r), 0.0135 * r, 1e-12);
  EXPECT_EQ(DotGlobe::rimDepth, 0.02);
}

// The screen point and depth of the land dot nearest the view centre.
struct Nearest {
  QPointF at;
  // No unit vector has a z below -1, so a real land point replaces this start value.
  double depth = -1;
};
Nearest nearestDot(const GlobeSpin& spin) {
  const GlobeRotation rotation(spin);
  Nearest best;
  for (const auto& land : LandMask::points()) {
    const auto v = rotation.apply(land);
    if (v.z > best.depth) best = {QPointF(r + v.x * 0.97 * r, r - v.y * 0.97 * r), v.z};
  }
  return best;
}

TEST(DotGlobe, AFrontDotIsTheDotColourAtTheFrontBandsAlpha) {
  const GlobeSpin spin{-0.13, 35, {}};
  const Nearest dot = nearestDot(spin);
  // From 0.8 on a dot is in the front band, and the alpha of 0.918 expected below holds for that
  // band alone.
  ASSERT_GT(dot.depth, 0.8);
  const QImage image = frame(GlobeMode::idle, false, 0, spin, std::nullopt);
  // A front dot has a radius of about 2 px (0.017 x 120), so the pixel its centre rounds to lies
  // within it.
  const QColor pixel = image.pixelColor(dot.at.toPoint());
  EXPECT_NEAR(pixel.alpha(), 0.918 * 255, 2);
  EXPECT_NEAR(pixel.red(), dotColour.red(), 2);
  EXPECT_NEAR(pixel.blue(), dotColour.blue(), 2);

  // The dot colour's own alpha multiplies the band's.
  QColor half = dotColour;
  half.setAlphaF(0.5f);
  EXPECT_NEAR(frame(GlobeMode::idle, false, 0, spin, std::nullopt, half).pixelColor(dot.at.toPoint()).alpha(),
              0.5 * 0.918 * 255, 2);
}

TEST(DotGlobe, NothingBeyondTheSphereAndOnlyTheFrontHalf) {
  const QImage image = frame(GlobeMode::protected_, false, 0.5, GlobeSpin{}, london);
  int painted = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      // The half pixel measures from the pixel's centre. Dots reach 0.9801 r, or 117.6 px, and the
      // limit is 118.8 px, which leaves about one pixel for soft edges.
      ++painted;
      // The largest dot at the rim reaches 0.97 r plus 0.0101 r.
      ASSERT_LE(std::hypot(x + 0.5 - r, y + 0.5 - r), 0.99 * r) << x << "," << y;
    }
  }
  EXPECT_GT(painted, 2000) << "the land of the front half shows";

  // A view that faces the open Pacific shows far fewer dots than one that faces Eurasia and Africa.
  auto countOf = [](const QImage& i) {
    int n = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        n += qAlpha(i.pixel(x, y)) > 0;
    return n;
  };
  EXPECT_LT(countOf(frame(GlobeMode::idle, false, 0, GlobeSpin{-150, -10, {}}, std::nullopt)),
            countOf(frame(GlobeMode::idle, false, 0, GlobeSpin{30, 20, {}}, std::nullopt)) / 2);
}

TEST(DotGlobe, MarkerIsAWhiteDiscWithAColouredCore) {
  // The view shares London's longitude, so the marker stands straight above the middle: 51.51 - 35
  // = 16.51 degrees, or about 33 px up.
  const GlobeSpin spin{-0.13, 35, {}};
  const QImage image = frame(GlobeMode::idle, false, 0, spin, london);
  // London is 16.51 degrees north of the view centre.
  const QPointF at(r, r - std::sin(16.51 * M_PI / 180) * 0.97 * r);
  const QColor core = image.pixelColor(at.toPoint());
  EXPECT_EQ(core.alpha(), 255);
  EXPECT_NEAR(core.red(), markerColour.red(), 2);
  EXPECT_NEAR(core.green(), markerColour.green(), 2);
  // 6 px to the right of the centre is past the coloured core but still on the white disc.
  const QColor disc = image.pixelColor((at + QPointF(0.05 * r, 0)).toPoint());
  EXPECT_EQ(disc.alpha(), 255);
  EXPECT_GE(std::min({disc.red(), disc.green(), disc.blue()}), 245) << "white";

  // No marker when the point faces away.
  const QImage away = frame(GlobeMode::idle, false, 0, GlobeSpin{179.87, -35, {}}, london);
  const QImage none = frame(GlobeMode::idle, false, 0, GlobeSpin{179.87, -35, {}}, std::nullopt);
  EXPECT_EQ(away, none);
}

TEST(DotGlobe, RingsShowWhileProtectedAndNotUnderStill) {
  const GlobeSpin spin{-0.13, 35, {}};
  const QPointF at(r, r - std::sin(16.51 * M_PI / 180) * 0.97 * r);
  // At t = 0 the first ring has radius 0.04 r (under the disc), the second 0.15 r.
  const QPoint onRing = (at + QPointF(0, -0.15 * r)).toPoint();
  auto markerColoured = [&](const QImage& image) {
    const QColor c = image.pixelColor(onRing);
    // Red must beat blue clearly because a land dot may lie under the probe: dots have red 40 and
    // blue 200, the marker red 230 and blue 60.
    return c.alpha() > 0 && c.red() > c.blue() + 40;
  };
  EXPECT_TRUE(markerColoured(frame(GlobeMode::protected_, false, 0, spin, london)));
  EXPECT_TRUE(markerColoured(frame(GlobeMode::spinning, false, 0, spin, london)));
  EXPECT_FALSE(markerColoured(frame(GlobeMode::protected_, true, 0, spin, london)));
  EXPECT_FALSE(markerColoured(frame(GlobeMode::failed, false, 0, spin, london)));
}

}  // namespace

/*
 * Checks where GlobeMarker puts the mark for a place on the turned globe, how it fades near the
 * rim and when rings spread from it. Each call takes a rotation, a point, a mode, the still flag
 * and a time, and returns either a marker or nothing when the point faces away. Most views here
 * are at (0, 0), where the expected values follow from plain trigonometry.
 */
#include "ui/widgets/globe_marker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/widgets/globe_rotation.h"

namespace {

using zelmor::GeoPoint;
using zelmor::GlobeMarker;
using zelmor::GlobeMode;
using zelmor::GlobeRotation;

// The centre's x and y differ, so a swap of the two axes shows up in the checks.
constexpr double r = 100;
const QPointF centre(120, 130);

TEST(GlobeMarker, SitsOnTheTurnedPointAndFadesTowardsTheRim) {
  const auto atCentre =
      GlobeMarker::of(GlobeRotation(-40, 22), GeoPoint{22, -40}, GlobeMode::idle, false, 0, centre, r);
  ASSERT_TRUE(atCentre);
  EXPECT_NEAR(atCentre->centre.x(), centre.x(), 1e-9);
  EXPECT_NEAR(atCentre->centre.y(), centre.y(), 1e-9);
  EXPECT_EQ(atCentre->fade, 1);

  // z' = cos(lon) on the equator of a view at (0, 0): z' = 0.1 gives alpha 0.3.
  const double lon = std::acos(0.1) * 180 / std::numbers::pi;
  const auto nearRim =
      GlobeMarker::of(GlobeRotation(0, 0), GeoPoint{0, lon}, GlobeMode::idle, false, 0, centre, r);
  ASSERT_TRUE(nearRim);
  EXPECT_NEAR(nearRim->fade, 0.3, 1e-12);
  EXPECT_NEAR(nearRim->centre.x(), centre.x() + 0.97 * r * std::sqrt(1 - 0.01), 1e-9) << "east is right";
  EXPECT_NEAR(nearRim->centre.y(), centre.y(), 1e-9);

  const auto north =
      GlobeMarker::of(GlobeRotation(0, 0), GeoPoint{30, 0}, GlobeMode::idle, false, 0, centre, r);
  ASSERT_TRUE(north);
  // sin(30 degrees) = 0.5, so the marker sits 48.5 above the centre. Screen y grows downwards,
  // hence the minus.
  EXPECT_NEAR(north->centre.y(), centre.y() - 0.97 * r * 0.5, 1e-9) << "north is up";
}

TEST(GlobeMarker, NoneOnTheFarSide) {
  // 95 degrees is just past the rim at 90, where the depth is already negative. The mode and time
  // used would give rings on the near side, so it is the depth alone that removes the marker.
  for (const double lon : {95.0, 120.0, 180.0, -100.0}) {
    EXPECT_FALSE(
        GlobeMarker::of(GlobeRotation(0, 0), GeoPoint{0, lon}, GlobeMode::protected_, false, 1, centre, r))
        << lon;
  }
}

TEST(GlobeMarker, RingsOnlyWhileSpinningOrProtectedAndMoving) {
  struct Case {
    GlobeMode mode;
    bool still;
    bool rings;
  };
  const Case cases[] = {
      {GlobeMode::spinning, false, true}, {GlobeMode::protected_, false, true},
      {GlobeMode::idle, false, false},    {GlobeMode::failed, false, false},
      {GlobeMode::spinning, true, false}, {GlobeMode::protected_, true, false},
  };
  for (const Case& c : cases) {
    const auto marker = GlobeMarker::of(GlobeRotation(0, 0), GeoPoint{0, 0}, c.mode, c.still, 0.6, centre, r);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->rings.size(), c.rings ? 2u : 0u) << static_cast<int>(c.mode) << " still " << c.still;
  }
}

TEST(GlobeMarker, RingsGrowAndFadeHalfAPeriodApart) {
  struct Case {
    double t;
    double q0, q1;  // the two rings' phases
  };
  // One period is 2.4 s, the second ring runs half a period ahead, and phases wrap into 0 to 1
  // even for negative times: -0.6 gives 0.75. At t 0.6 the first ring has radius (0.04 + 0.22 x
  // 0.25) x 100 = 9.5 and alpha 0.3375, the second 20.5 and 0.1125.
  const Case cases[] = {{0, 0, 0.5}, {0.6, 0.25, 0.75}, {1.2, 0.5, 0}, {2.4, 0, 0.5}, {-0.6, 0.75, 0.25}};
  for (const Case& c : cases) {
    // At the centre of the view, so the fade is 1.
    const auto marker =
        GlobeMarker::of(GlobeRotation(0, 0), GeoPoint{0, 0}, GlobeMode::protected_, false, c.t, centre, r);
    ASSERT_TRUE(marker);
    // Must stop the test on failure, since the loop below indexes both rings.
    ASSERT_EQ(marker->rings.size(), 2u);
    const double q[] = {c.q0, c.q1};
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(marker->rings[i].radius, (0.04 + 0.22 * q[i]) * r, 1e-9) << "t " << c.t << " ring " << i;
      EXPECT_NEAR(marker->rings[i].alpha, 0.45 * (1 - q[i]), 1e-9) << "t " << c.t << " ring " << i;
    }
  }
}

}  // namespace

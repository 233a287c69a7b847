/*
 * Checks that GlobeRotation turns the globe so that the given longitude and tilt face the viewer.
 * Points become unit vectors through GeoPoint, and apply returns them in view axes: x to the
 * right, y up, z towards the viewer. Whatever draws on the globe can then take the sign of z as
 * near or far.
 */
#include "ui/widgets/globe_rotation.h"

#include <gtest/gtest.h>

#include "ui/widgets/geo_point.h"
#include "ui/widgets/globe_spin.h"

namespace {

using zelmor::GeoPoint;
using zelmor::GlobeRotation;
using zelmor::GlobeSpin;

TEST(GlobeRotation, BringsTheViewCentreToTheViewer) {
  struct Case {
    double lon, tilt;
  };
  // The spin's start (lon -40, tilt 22) first, then views across both hemispheres and the wrap.
  for (const Case c : {Case{-40, 22}, Case{0, 0}, Case{151.21, -23.709}, Case{-179.5, 35}, Case{90, -60}}) {
    // The tilt doubles as the latitude of the view's centre, and GeoPoint takes it first while the
    // rotation takes it second.
    const auto centre = GlobeRotation(c.lon, c.tilt).apply(GeoPoint{c.tilt, c.lon}.unit());
    EXPECT_NEAR(centre.x, 0, 1e-12) << c.lon << "," << c.tilt;
    EXPECT_NEAR(centre.y, 0, 1e-12) << c.lon << "," << c.tilt;
    EXPECT_NEAR(centre.z, 1, 1e-12) << c.lon << "," << c.tilt;
  }
  EXPECT_NEAR(GlobeRotation(GlobeSpin{}).apply(GeoPoint{22, -40}.unit()).z, 1, 1e-12);
}

TEST(GlobeRotation, KeepsEastRightNorthUpAndTheAntipodeBehind) {
  const GlobeRotation rotation(-40, 22);
  const auto east = rotation.apply(GeoPoint{22, -30}.unit());
  EXPECT_GT(east.x, 0.1) << "east of the centre is to the right";
  // A point on the centre's own meridian stays on the vertical axis, so the turn adds no roll.
  EXPECT_NEAR(rotation.apply(GeoPoint{32, -40}.unit()).x, 0, 1e-12);
  EXPECT_GT(rotation.apply(GeoPoint{32, -40}.unit()).y, 0.1) << "north of the centre is up";
  // The antipode has the latitude negated and the longitude half a turn on: -22 and -40 + 180 =
  // 140.
  const auto behind = rotation.apply(GeoPoint{-22, 140}.unit());
  EXPECT_NEAR(behind.z, -1, 1e-12);
  const auto v = rotation.apply(GeoPoint{51.51, -0.13}.unit());
  EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1, 1e-12) << "a turn keeps lengths";
}

}  // namespace

/*
 * Checks the motion of GlobeSpin, which holds the view's longitude and tilt and the time of its
 * last advance. Each advance measures the time since the last one, then turns steadily, eases
 * towards a point or jumps to it, depending on the mode and the still flag. The tests cover single
 * steps with exact results first, then long runs at 60 frames a second, where small errors would
 * add up.
 */
#include "ui/widgets/globe_spin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using zelmor::GeoPoint;
using zelmor::GlobeMode;
using zelmor::GlobeSpin;

const std::optional<GeoPoint> london = GeoPoint::city(QStringLiteral("London"));
const std::optional<GeoPoint> sydney = GeoPoint::city(QStringLiteral("Sydney"));

TEST(GlobeSpin, StartsAtTheDialsView) {
  const GlobeSpin spin;
  EXPECT_EQ(spin.lon, -40);
  EXPECT_EQ(spin.tilt, 22);
  EXPECT_FALSE(spin.last.has_value());
}

// The lower limit is -60: 0.7 x -89 = -62.3 is cut to it. Without a point the tilt is 14.
TEST(GlobeSpin, TargetTiltIsSevenTenthsOfTheLatitudeCapped) {
  EXPECT_EQ(GlobeSpin::targetTilt(london), 35) << "0.7 x 51.51 = 36.06 is over the cap";
  EXPECT_NEAR(GlobeSpin::targetTilt(sydney), -23.709, 1e-12);
  EXPECT_NEAR(GlobeSpin::targetTilt(std::nullopt), 14, 1e-12);
  EXPECT_EQ(GlobeSpin::targetTilt(GeoPoint{-89, 0}), -60);
}

// One advance from a known view: what lon and tilt become.
TEST(GlobeSpin, AdvanceTable) {
  struct Case {
    const char* what;
    GlobeSpin start;
    GlobeMode mode;
    std::optional<GeoPoint> point;
    bool still;
    double t;
    double lon, tilt;
  };
  // The share of the remaining distance covered in one step of 16 or 50 ms, at rate 1.8 a second:
  // about 0.028 and 0.086. The exponential form makes two short steps equal one long one, so
  // easing does not depend on the frame rate.
  const double f16 = 1 - std::exp(-1.8 * 0.016);
  const double f50 = 1 - std::exp(-1.8 * 0.05);
  // A step counts at most 50 ms, so a stall of 200 ms turns 70 x 0.05 = 3.5 degrees. The wrap case
  // needs 3 degrees and so takes 3 / 70 s, about 43 ms, which stays under that limit. From 170 to
  // -170 the short way is +20 across the date line, not -340 back, so one 50 ms step ends near
  // 171.7.
  const Case cases[] = {
      {"no last: the first frame moves nothing", {}, GlobeMode::spinning, london, false, 7.5, -40, 22},
      {"spinning: 70 dt",
       {-40, 22, 1.0},
       GlobeMode::spinning,
       london,
       false,
       1.016,
       -40 + 70 * 0.016,
       22 + (15 - 22) * (1 - std::exp(-2 * 0.016))},
      {"a 200 ms stall counts 50 ms: 3.5 degrees",
       {-40, 15, 1.0},
       GlobeMode::spinning,
       std::nullopt,
       false,
       1.2,
       -36.5,
       15},
      {"179 + 3 wraps to -178",
       {179, 15, 2.0},
       GlobeMode::spinning,
       std::nullopt,
       false,
       2 + 3.0 / 70,
       -178,
       15},
      {"time going back counts 0", {10, 15, 5.0}, GlobeMode::spinning, std::nullopt, false, 4.0, 10, 15},
      {"still jumps to the point", {-40, 22, 1.0}, GlobeMode::spinning, sydney, true, 1.016, 151.21, -23.709},
      {"still without a point keeps lon",
       {-40, 22, 1.0},
       GlobeMode::protected_,
       std::nullopt,
       true,
       1.016,
       -40,
       14},
      // sin(0) = 0 at t = 0: the goal is the point itself.
      {"protected eases to the point",
       {-40, 22, -0.016},
       GlobeMode::protected_,
       london,
       false,
       0,
       -40 + (-0.13 + 40) * f16,
       22 + (35 - 22) * f16},
      {"idle takes the shorter way round",
       {170, 14, -0.05},
       GlobeMode::idle,
       GeoPoint{0, -170},
       false,
       0,
       170 + 20 * f50,
       14 + (0 - 14) * f50},
  };
  for (const Case& c : cases) {
    GlobeSpin spin = c.start;
    spin.advance(c.mode, c.point, c.still, c.t);
    EXPECT_NEAR(spin.lon, c.lon, 1e-9) << c.what;
    EXPECT_NEAR(spin.tilt, c.tilt, 1e-9) << c.what;
    ASSERT_TRUE(spin.last.has_value()) << c.what;
    // The time is stored in every case, also when still or when it went back. After a step back,
    // the next advance measures from the earlier time.
    EXPECT_EQ(*spin.last, c.t) << c.what;
  }
}

TEST(GlobeSpin, ARepeatedTimeAdvancesNothing) {
  for (const GlobeMode mode :
       {GlobeMode::idle, GlobeMode::spinning, GlobeMode::protected_, GlobeMode::failed}) {
    GlobeSpin spin{-40, 22, 3.0};
    spin.advance(mode, london, false, 3.1);
    const GlobeSpin once = spin;
    // The step is zero here, so neither the turning nor the easing may move anything. Painting one
    // frame twice relies on this.
    spin.advance(mode, london, false, 3.1);
    EXPECT_EQ(spin.lon, once.lon);
    EXPECT_EQ(spin.tilt, once.tilt);
  }
}

TEST(GlobeSpin, SettlesOnThePointAndSwaysByTheModesAmplitude) {
  for (const auto& [mode, amplitude] :
       {std::pair{GlobeMode::protected_, 6.0}, std::pair{GlobeMode::idle, 14.0}}) {
    GlobeSpin spin;
    double low = 180;
    double high = -180;
    // Two minutes of frames. The first 30 s are left out of the extremes, as the view is still
    // travelling from its start to the point.
    for (int frame = 0; frame <= 60 * 120; ++frame) {
      const double t = frame / 60.0;
      spin.advance(mode, london, false, t);
      if (t > 30) {
        low = std::min(low, spin.lon);
        high = std::max(high, spin.lon);
      }
      // Longitude is kept in a half-open range: -180 is allowed, 180 is not.
      ASSERT_GE(spin.lon, -180);
      ASSERT_LT(spin.lon, 180);
    }
    EXPECT_NEAR(spin.tilt, 35, 1e-6);
    // The sway lags its goal a little, so it reaches just under the amplitude.
    EXPECT_NEAR(high - (-0.13), amplitude, amplitude * 0.05);
    EXPECT_NEAR((-0.13) - low, amplitude, amplitude * 0.05);
  }
}

TEST(GlobeSpin, SpinningTurnsEastAndLevelsAtFifteen) {
  GlobeSpin spin;
  for (int frame = 0; frame <= 600; ++frame)
    spin.advance(GlobeMode::spinning, london, false, frame / 60.0);
  // The first frame only sets the time, so 600 steps of 1/60 s make 10 s and 700 degrees. -40 +
  // 700 = 660, which wraps to -60; adding 540 before fmod and taking 180 off after it gives that
  // same value.
  EXPECT_NEAR(spin.lon, std::fmod(-40 + 70 * 10.0 + 540, 360) - 180, 1e-6);
  // From 22 the distance of 7 shrinks by exp(-2 x 10) in that time, to about 1.4e-8, well inside
  // the tolerance.
  EXPECT_NEAR(spin.tilt, 15, 1e-6);
}

}  // namespace

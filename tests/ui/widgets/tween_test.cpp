/*
 * Checks the easing curves, the spring curves and the tween that runs along them. Curves turn the
 * elapsed share of a run, 0 to 1, into progress, and are compared with values worked out here by
 * other means. Tweens are read under a manual clock that the tests advance, so a value belongs to
 * an exact moment. The shared frame ticker must also come to rest once a tween has nothing left to
 * paint.
 */
#include "ui/widgets/tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/manual_clock.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/frame_ticker.h"
#include "ui/widgets/spring_curve.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Easing;
using zelmor::FrameTicker;
using zelmor::testing::ManualClock;
using zelmor::SpringCurve;
using zelmor::Tween;

// The cubic Bezier (0, 0, 0.58, 1) solved by bisection on x.
double bezierEaseOut(double t) {
  // One coordinate of the curve at parameter s, with its ends fixed at 0 and 1. The control values
  // 0 and 0.58 give x, and 0 and 1 give y.
  const auto point = [](double s, double p1, double p2) {
    return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
  };
  double lo = 0;
  double hi = 1;
  // x grows with s, so the half that is kept holds the solution. Sixty halvings narrow it beyond
  // what the 1e-4 tolerance needs.
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (point(mid, 0, 0.58) < t ? lo : hi) = mid;
  }
  return point((lo + hi) / 2, 0, 1);
}

TEST(Easing, LinearAndEaseOutMeetTheirEndsExactly) {
  for (const double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    EXPECT_DOUBLE_EQ(Easing::linear(t), t);
    EXPECT_NEAR(Easing::easeOut(t), bezierEaseOut(t), 1e-4) << t;
    EXPECT_GT(Easing::easeOut(t), t) << "ease-out runs ahead";
  }
  for (const auto curve : {&Easing::linear, &Easing::easeOut}) {
    EXPECT_EQ(curve(0), 0.0);
    EXPECT_EQ(curve(1), 1.0);
    // Times outside the run are held at the nearer end.
    EXPECT_EQ(curve(-0.5), 0.0);
    EXPECT_EQ(curve(1.5), 1.0);
  }
}

struct Peak {
  const char* name;
  const SpringCurve& curve;
  double value;
  double at;
};

TEST(SpringCurve, EachPresetOvershootsOnceToItsPeakThenSettles) {
  for (const Peak& expected :
       {Peak{"pop", SpringCurve::pop(), 1.0828, 0.298}, Peak{"snappy", SpringCurve::snappy(), 1.0946, 0.275},
        Peak{"soft", SpringCurve::soft(), 1.0051, 0.543}}) {
    double peak = 0;
    double peakAt = 0;
    for (int i = 1; i < 10000; ++i) {
      const double t = i / 10000.0;
      // Strictly greater, so the first moment of the highest value is kept. The steps of 0.0001
      // are fine enough for the tolerance of 0.002.
      if (expected.curve(t) > peak) {
        peak = expected.curve(t);
        peakAt = t;
      }
    }
    EXPECT_NEAR(peak, expected.value, 0.0005) << expected.name;
    EXPECT_NEAR(peakAt, expected.at, 0.002) << expected.name;
    EXPECT_EQ(expected.curve(0), 0.0) << expected.name;
    EXPECT_EQ(expected.curve(1), 1.0) << expected.name;
    EXPECT_NEAR(expected.curve(0.999), 1.0, 0.01) << expected.name;
    EXPECT_LT(expected.curve(0.01), 0.05) << expected.name << " starts at rest";
  }
}

TEST(SpringCurve, IsTheSpringsPositionAtTheScaledTime) {
  // Mass 1, stiffness 100, damping 12: decay -6, damped frequency 8.
  const SpringCurve curve(1, 100, 12, 0.5);
  for (const double t : {0.1, 0.4, 0.8}) {
    const double s = t * 0.5;
    // The frequency is sqrt(100 - 6 * 6) = 8, and the sine factor 0.75 is 6 / 8, which gives the
    // spring no speed at the start.
    const double expected = 1 - std::exp(-6 * s) * (std::cos(8 * s) + 0.75 * std::sin(8 * s));
    EXPECT_NEAR(curve(t), expected, 1e-12);
    EXPECT_NEAR(curve.position(s), expected, 1e-12);
  }
}

TEST(Tween, RunsAlongItsCurveForItsTimeAndRepaintsEveryFrame) {
  ManualClock clock;
  int frames = 0;
  Tween tween(0, 100ms, &Easing::linear, [&] { ++frames; });
  EXPECT_FALSE(tween.isRunning());
  tween.animateTo(10);
  EXPECT_TRUE(tween.isRunning());
  EXPECT_EQ(tween.value(), 0.0);
  clock.advance(25ms);
  EXPECT_DOUBLE_EQ(tween.value(), 2.5);
  clock.advance(75ms);
  EXPECT_EQ(tween.value(), 10.0);
  EXPECT_FALSE(tween.isRunning());
  clock.advance(16ms);  // the frame after the end paints the resting value and lets go
  EXPECT_FALSE(FrameTicker::shared().isRunning());
  // At one frame per 16 ms, the 116 ms so far hold seven: 16, 32, 48, 64, 80, 96 and the resting
  // one at 112.
  EXPECT_EQ(frames, 7);
  clock.advance(1s);
  EXPECT_EQ(frames, 7);
}

TEST(Tween, ANewTargetStartsFromTheValueOfThatMoment) {
  ManualClock clock;
  Tween tween(1, 260ms, SpringCurve::snappy());
  tween.animateTo(0.96);
  clock.advance(130ms);
  const double midway = tween.value();
  ASSERT_LT(midway, 1);
  tween.animateTo(1);
  EXPECT_DOUBLE_EQ(tween.value(), midway) << "no jump";
  clock.advance(100ms);
  tween.animateTo(1);  // the target it already heads for
  // Completes 260 ms since the turn. Had the repeated target restarted the run, 100 ms would still
  // be left.
  clock.advance(160ms);
  EXPECT_EQ(tween.value(), 1.0);
  EXPECT_FALSE(tween.isRunning());
}

TEST(Tween, JumpToEndsTheRun) {
  ManualClock clock;
  Tween tween(0, 500ms, &Easing::easeOut);
  tween.animateTo(1);
  clock.advance(100ms);
  tween.jumpTo(0.5);
  EXPECT_FALSE(tween.isRunning());
  EXPECT_EQ(tween.value(), 0.5);
  // Checked without advancing the clock: a jump lets go of the ticker at once, while a run that
  // plays out gets one more frame.
  EXPECT_FALSE(FrameTicker::shared().isRunning());
}

}  // namespace

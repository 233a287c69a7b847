/*
 * Checks how a mascot's state turns mood changes, taps and a time in seconds into the frame to
 * show. Times are plain arguments, so each test picks its exact moments without a clock. setMood
 * and tap record a change at one time, and later frame() calls give the pose, phase and tap age
 * for another. MascotMotion::of then adds the bob and the tap's squash.
 */
#include "ui/widgets/mascot_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/widgets/mascot_frame.h"
#include "ui/widgets/mascot_motion.h"
#include "ui/widgets/mascot_pose.h"

namespace {

using zelmor::MascotFrame;
using zelmor::MascotMood;
using zelmor::MascotMotion;
using zelmor::MascotPose;
using zelmor::MascotState;

// Compares by hand, so that a failure names its field; a field added to MascotPose goes unchecked
// until it gets a line here. A tolerance of 0 asks for exact equality.
void expectPosesNear(const MascotPose& a, const MascotPose& b, double tolerance, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_NEAR(a.eyeOpen, b.eyeOpen, tolerance);
  EXPECT_NEAR(a.smileEyes, b.smileEyes, tolerance);
  EXPECT_NEAR(a.pupil, b.pupil, tolerance);
  EXPECT_NEAR(a.brows, b.brows, tolerance);
  EXPECT_NEAR(a.mouthCurve, b.mouthCurve, tolerance);
  EXPECT_NEAR(a.mouthOpen, b.mouthOpen, tolerance);
  EXPECT_NEAR(a.blush, b.blush, tolerance);
  EXPECT_NEAR(a.armL, b.armL, tolerance);
  EXPECT_NEAR(a.armR, b.armR, tolerance);
  EXPECT_NEAR(a.handsToFace, b.handsToFace, tolerance);
  EXPECT_NEAR(a.bodyAlpha, b.bodyAlpha, tolerance);
  EXPECT_NEAR(a.bobAmp, b.bobAmp, tolerance);
  EXPECT_NEAR(a.bobSpeed, b.bobSpeed, tolerance);
  EXPECT_NEAR(a.tilt, b.tilt, tolerance);
}

// k is not clamped, because the spring in mixFactor goes past 1. At k = 1.5 armL runs from 28 past
// sleepy's 4 to 28 - 36 = -8, so readers of a mixed pose must expect values outside both moods'
// range.
TEST(MascotPose, MixIsLinearPerFieldAndMayOvershoot) {
  const MascotPose idle = MascotPose::of(MascotMood::idle);
  const MascotPose sleepy = MascotPose::of(MascotMood::sleepy);
  expectPosesNear(MascotPose::mix(idle, sleepy, 0), idle, 0, "k = 0");
  expectPosesNear(MascotPose::mix(idle, sleepy, 1), sleepy, 0, "k = 1");
  const MascotPose over = MascotPose::mix(idle, sleepy, 1.5);
  EXPECT_DOUBLE_EQ(over.eyeOpen, -0.5);
  EXPECT_DOUBLE_EQ(over.armL, 28 - 1.5 * 24);
  EXPECT_DOUBLE_EQ(over.bobSpeed, 1.6 - 1.5 * 0.7);
  EXPECT_DOUBLE_EQ(over.tilt, -12);
  EXPECT_DOUBLE_EQ(over.blush, 0.55 - 1.5 * 0.1);
}

TEST(MascotState, MixFactorSettlesLikeASpringAndIsExactAtItsEnds) {
  EXPECT_EQ(MascotState::mixFactor(-1), 0);
  EXPECT_EQ(MascotState::mixFactor(0), 0);
  EXPECT_NEAR(MascotState::mixFactor(0.2284), 1.130, 5e-4);
  double largest = 0;
  // Scans the whole mix in steps of 0.1 ms to show that 0.2284 s is its highest point, not just
  // one point of the overshoot.
  for (double d = 0; d < 1.5; d += 0.0001)
    largest = std::max(largest, MascotState::mixFactor(d));
  EXPECT_NEAR(largest, MascotState::mixFactor(0.2284), 1e-6);
  // From 1.5 s on the factor is exactly 1, which lets the tests compare settled poses with no
  // tolerance.
  EXPECT_EQ(MascotState::mixFactor(1.5), 1);
  EXPECT_EQ(MascotState::mixFactor(7), 1);
}

TEST(MascotState, NewMascotShowsItsMoodAtOnceWithNoTap) {
  MascotState state(MascotMood::worried);
  const MascotFrame frame = state.frame(0, false);
  expectPosesNear(frame.pose, MascotPose::of(MascotMood::worried), 0, "at start");
  EXPECT_EQ(frame.mood, MascotMood::worried);
  EXPECT_EQ(frame.phase, 0);
  // With no tap the age starts at 10, well past the end of both the tap's face and its squash.
  EXPECT_EQ(frame.tapAge, 10);
  EXPECT_NEAR(state.frame(2, false).phase, 3 * 2, 1e-12);
}

TEST(MascotState, IdleToCelebrateMixesOverOneAndAHalfSeconds) {
  for (const bool still : {false, true}) {  // reduced motion still mixes
    SCOPED_TRACE(still ? "still" : "moving");
    MascotState state(MascotMood::idle);
    constexpr double T = 20;
    state.setMood(MascotMood::celebrate, T);
    EXPECT_EQ(state.mood(), MascotMood::celebrate);
    expectPosesNear(state.frame(T, still).pose, MascotPose::of(MascotMood::idle), 0, "at T");
    const MascotPose overshoot = state.frame(T + 0.2284, still).pose;
    // The arms travel from 28 to 160, so the peak is 28 + 1.130 * 132 = 177.2, beyond the target.
    EXPECT_NEAR(overshoot.armL, 177, 0.5);
    EXPECT_NEAR(overshoot.armR, 177, 0.5);
    for (const double after : {1.5, 1.6, 30.0}) {
      EXPECT_EQ(state.frame(T + after, still).pose.armL, 160) << after;
      expectPosesNear(state.frame(T + after, still).pose, MascotPose::of(MascotMood::celebrate), 0,
                      "settled");
    }
  }
}

// The second change comes 0.3 s into the first mix, so the new mix must start from the pose on
// show, not from a mood's own pose. The phase must carry on too: as plain speed times time, going
// from speed 1.6 to 3 at 20 s would make it jump by 28.
TEST(MascotState, ChangeMidMixStartsFromTheShowingPoseAndPhase) {
  MascotState state(MascotMood::idle);
  state.setMood(MascotMood::celebrate, 20);
  constexpr double at = 20.3;
  const MascotFrame before = state.frame(at, false);
  state.setMood(MascotMood::worried, at);
  const MascotFrame after = state.frame(at, false);
  expectPosesNear(after.pose, before.pose, 1e-12, "at the change");
  EXPECT_NEAR(after.phase, before.phase, 1e-12);
  const MascotFrame soon = state.frame(at + 1e-6, false);
  expectPosesNear(soon.pose, before.pose, 1e-3, "just after");
  EXPECT_NEAR(soon.phase, before.phase, 1e-4);
  expectPosesNear(state.frame(at + 1.5, false).pose, MascotPose::of(MascotMood::worried), 1e-12, "settled");
}

TEST(MascotState, TheSameMoodAgainChangesNothing) {
  MascotState state(MascotMood::idle);
  state.setMood(MascotMood::celebrate, 20);
  state.setMood(MascotMood::celebrate, 21);  // does not restart the mix
  // The mix began at 20, so this is its end. A restart at 21 would leave 1 s to go, and the arm
  // would not be exactly 160 yet.
  EXPECT_EQ(state.frame(21.5, false).pose.armL, 160);
  state.setTappable(true);  // neither does tappability
  EXPECT_EQ(state.frame(21.5, false).pose.armL, 160);
}

// The pose and motion of a settled idle mascot at `t`, tapped at 10 when `tapped` says so.
struct Shown {
  MascotPose pose;
  MascotMotion motion;
};
// setTappable comes before tap, because a state that is not tappable ignores the tap.
// MascotMotion::of gets the copy in shown, not frame.pose, so any change it makes to the face is
// in the result.
Shown shownAt(double t, bool tappable, bool tapped, bool still = false) {
  MascotState state(MascotMood::idle);
  state.setTappable(tappable);
  if (tapped) state.tap(10);
  const MascotFrame frame = state.frame(t, still);
  Shown shown{frame.pose, {}};
  shown.motion = MascotMotion::of(frame, shown.pose);
  return shown;
}

// The untapped mascot is taken at the same t, so the bob cancels out and what differs is the tap's
// doing. The face is over by 0.9 s, the squash only by 1 s; at 0.95 s it is down to about 0.0002,
// hence != without a tolerance.
TEST(MascotState, TapReaction) {
  struct Case {
    double age;
    bool joyful;  // smileEyes, mouthCurve, blush at least 0.5 and mouthOpen at least 0.4
    bool ownFace;
    bool squashed;
  };
  for (const Case& c :
       {Case{0.05, true, false, true}, Case{0.45, true, false, true}, Case{0.9, false, true, true},
        Case{0.95, false, true, true}, Case{1.0, false, true, false}, Case{3, false, true, false}}) {
    SCOPED_TRACE(c.age);
    const double t = 10 + c.age;
    const Shown untapped = shownAt(t, true, false);
    const Shown tapped = shownAt(t, true, true);
    if (c.joyful) {
      EXPECT_GE(tapped.pose.smileEyes, 0.5);
      EXPECT_GE(tapped.pose.mouthCurve, 0.5);
      EXPECT_GE(tapped.pose.blush, 0.5);
      EXPECT_GE(tapped.pose.mouthOpen, 0.4);
    }
    if (c.ownFace) expectPosesNear(tapped.pose, untapped.pose, 0, "own face");
    EXPECT_EQ(tapped.motion.scaleX != untapped.motion.scaleX, c.squashed);
    EXPECT_EQ(tapped.motion.scaleY != untapped.motion.scaleY, c.squashed);
    EXPECT_EQ(tapped.motion.lift, untapped.motion.lift);

    const Shown ignored = shownAt(t, false, true);  // not tappable: nothing
    expectPosesNear(ignored.pose, untapped.pose, 0, "not tappable");
    EXPECT_EQ(ignored.motion.scaleX, untapped.motion.scaleX);
    EXPECT_EQ(ignored.motion.scaleY, untapped.motion.scaleY);
  }
}

// Reduced motion holds t and phase at 0 but lets the tap's age run, so it is the still flag that
// must hide the reaction: at the first two times the tap is only 0.2 s and 0.45 s old.
TEST(MascotState, ReducedMotionStandsStillAndHidesATap) {
  for (const double t : {10.2, 10.45, 13.7}) {
    SCOPED_TRACE(t);
    MascotState state(MascotMood::wave);
    state.setTappable(true);
    state.tap(10);
    const MascotFrame frame = state.frame(t, true);
    EXPECT_EQ(frame.t, 0);
    EXPECT_EQ(frame.phase, 0);
    EXPECT_DOUBLE_EQ(frame.tapAge, t - 10) << "the tap's age runs on real time";
    EXPECT_TRUE(frame.still);
    const Shown shown = shownAt(t, true, true, true);
    EXPECT_EQ(shown.motion.lift, 0);
    EXPECT_EQ(shown.motion.scaleX, 1);
    EXPECT_EQ(shown.motion.scaleY, 1);
    expectPosesNear(shown.pose, MascotPose::of(MascotMood::idle), 0, "no tap face");
  }
}

}  // namespace

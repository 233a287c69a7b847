/*
 * Tests the mascot's movement as a function of time alone: the blink, glance and hop curves by
 * themselves, then MascotMotion::of, which picks and combines them by mood. That call returns the
 * motion but writes eye and body changes into the pose passed to it. The tests therefore hand it a
 * copy and keep frame.pose as the resting state to compare with. A still frame turns all of it
 * off.
 */
#include "ui/widgets/mascot_motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/widgets/mascot_frame.h"
#include "ui/widgets/mascot_mood.h"
#include "ui/widgets/mascot_pose.h"

namespace {

using zelmor::MascotFrame;
using zelmor::MascotMood;
using zelmor::MascotMotion;
using zelmor::MascotPose;

// Written out by hand, so a new mood must be added here or the loops over all moods will pass it
// by.
constexpr MascotMood allMoods[] = {MascotMood::idle,      MascotMood::happy,   MascotMood::wave,
                                   MascotMood::celebrate, MascotMood::worried, MascotMood::sleepy,
                                   MascotMood::peek};

// A frame of a settled mood at `t`, with no tap.
MascotFrame frameOf(MascotMood mood, double t) {
  MascotFrame frame;
  frame.pose = MascotPose::of(mood);
  frame.mood = mood;
  frame.t = t;
  // Phase is an angle, the bob's speed times the time; the base motion expected below uses the
  // same product.
  frame.phase = frame.pose.bobSpeed * t;
  // Places the last tap 10 s before time zero, so for the times used here its effect should be
  // long over.
  frame.tapAge = t + 10;
  return frame;
}

TEST(MascotBlink, FirstWindowBlinksOnceFrom1_62876) {
  // The 0.4726 is the first value of seed 11 in the hash test. As such values lie in [0, 1), a
  // first blink by this formula starts between 0.4 and 3.0 and ends before the window's 3.8 s are
  // over.
  constexpr double start = 0.4 + 2.6 * 0.4726;  // 1.62876
  EXPECT_DOUBLE_EQ(MascotMotion::blink(start - 0.001), 1);
  // A blink lasts 0.16 s, so this is a quarter of it. The openness follows |cos(pi * u)|: at u =
  // 0.25 it is 0.707, at u = 0.5 it is 0.
  EXPECT_NEAR(MascotMotion::blink(start + 0.04), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(MascotMotion::blink(start + 0.08), 0, 1e-9) << "closed at the blink's middle";
  EXPECT_DOUBLE_EQ(MascotMotion::blink(start + 0.161), 1);
  // No second blink in this window: the eyes stay open everywhere else in it.
  for (double t = 0; t < 3.8; t += 0.001) {
    if (t > start && t < start + 0.16) continue;
    ASSERT_DOUBLE_EQ(MascotMotion::blink(t), 1) << t;
  }
}

TEST(MascotBlink, SecondWindowBlinksTwiceAt5_93758And6_17758) {
  // The second window begins at 3.8, and seed 12 starts with 0.6683: 3.8 + 0.4 + 2.6 * 0.6683 =
  // 5.93758. The other blink follows 0.24 s later, which leaves the eyes open from 6.09758 to
  // 6.17758.
  for (const double start : {5.93758, 6.17758}) {
    EXPECT_DOUBLE_EQ(MascotMotion::blink(start - 0.001), 1) << start;
    EXPECT_NEAR(MascotMotion::blink(start + 0.08), 0, 1e-9) << start;
    EXPECT_DOUBLE_EQ(MascotMotion::blink(start + 0.161), 1) << start;
  }
  EXPECT_DOUBLE_EQ(MascotMotion::blink(3.8), 1);
  EXPECT_DOUBLE_EQ(MascotMotion::blink(6.13), 1) << "open between the two blinks";
}

TEST(MascotGlance, FirstWindowSlidesToItsTargetAndBack) {
  // Matches the two values of seed 97 in the hash test: 2 * 0.5891 - 1 = 0.1782, and 0.6 * (2 *
  // 0.3892 - 1) - 0.2 = -0.33296.
  const QPointF target(0.1782, -0.33296);
  struct Case {
    double t;
    double share;  // of the target
  };
  // The slide out runs from 2.2 to 2.38 and the slide back from 3.42 to 3.6, so 2.29 and 3.51 are
  // their midpoints with half of the target.
  for (const Case& c : {Case{0, 0}, Case{2.2, 0}, Case{2.29, 0.5}, Case{2.38, 1}, Case{2.9, 1}, Case{3.42, 1},
                        Case{3.51, 0.5}, Case{3.6, 0}, Case{5.1, 0}}) {
    const QPointF gaze = MascotMotion::glance(c.t);
    EXPECT_NEAR(gaze.x(), target.x() * c.share, 1e-9) << c.t;
    EXPECT_NEAR(gaze.y(), target.y() * c.share, 1e-9) << c.t;
  }
}

TEST(MascotHop, CrouchFlightLandingAndRest) {
  struct Case {
    double x;
    MascotMotion::Hop hop;
  };
  // The argument is the share of a hop cycle: crouch to 0.14, flight to 0.62, landing to 0.74,
  // then rest. The flight's middle is (0.14 + 0.62) / 2 = 0.38, with the full lift of 20, and the
  // landing is flattest at its middle, 0.68.
  for (const Case& c : {Case{0, {0, 1, 1}}, Case{0.07, {0, 1.07, 0.92}},
                        // the take-off stretches at once: the crouch's end and the flight's start differ
                        Case{0.14, {0, 1 - 0.7 * 0.14, 1.14}}, Case{0.38, {20, 1, 1}}, Case{0.62, {0, 1, 1}},
                        Case{0.68, {0, 1.16, 0.84}}, Case{0.74, {0, 1, 1}}, Case{0.9, {0, 1, 1}}}) {
    const MascotMotion::Hop hop = MascotMotion::hop(c.x);
    EXPECT_NEAR(hop.lift, c.hop.lift, 1e-9) << c.x;
    EXPECT_NEAR(hop.scaleX, c.hop.scaleX, 1e-9) << c.x;
    EXPECT_NEAR(hop.scaleY, c.hop.scaleY, 1e-9) << c.x;
  }
  // Just before the take-off the crouch is at its deepest, twice the squash seen at 0.07. The
  // value at 0.14 itself already belongs to the flight.
  const MascotMotion::Hop crouched = MascotMotion::hop(0.14 - 1e-12);
  EXPECT_NEAR(crouched.scaleX, 1.14, 1e-9);
  EXPECT_NEAR(crouched.scaleY, 0.84, 1e-9);
}

TEST(MascotMotionOf, OnlyOpenEyedMoodsButPeekBlink) {
  constexpr double blinkMiddle = 1.62876 + 0.08;
  for (const MascotMood mood : allMoods) {
    MascotFrame frame = frameOf(mood, blinkMiddle);
    MascotPose pose = frame.pose;
    MascotMotion::of(frame, pose);
    const bool blinks = mood != MascotMood::sleepy && mood != MascotMood::peek;
    if (blinks) {
      EXPECT_NEAR(pose.eyeOpen, 0, 1e-9) << static_cast<int>(mood);
    } else {
      // These two moods must keep the openness of their own pose, even at a moment when the others
      // are fully closed.
      EXPECT_DOUBLE_EQ(pose.eyeOpen, frame.pose.eyeOpen) << static_cast<int>(mood);
    }
  }
}

TEST(MascotMotionOf, OnlyIdleHappyAndWaveGlance) {
  for (const MascotMood mood : allMoods) {
    // The glance windows are 5.2 s apart, so each time is the first one plus a multiple of 5.2.
    for (const double t : {2.9, 8.1, 13.3}) {  // the middle of the first three glances
      MascotFrame frame = frameOf(mood, t);
      MascotPose pose = frame.pose;
      const QPointF gaze = MascotMotion::of(frame, pose).gaze;
      switch (mood) {
        case MascotMood::idle:
        case MascotMood::happy:
        case MascotMood::wave:
          EXPECT_EQ(gaze, MascotMotion::glance(t)) << static_cast<int>(mood);
          // Without this, a glance of zero would let the comparison above pass while nothing
          // moves.
          EXPECT_NE(gaze, QPointF()) << static_cast<int>(mood);
          break;
        case MascotMood::worried:  // the eyes flick from side to side instead
          // The three times give -1, 1 and -1, so both sides are seen.
          EXPECT_EQ(gaze, QPointF(std::sin(1.7 * t) > 0 ? 1 : -1, 0.1)) << t;
          break;
        default:
          EXPECT_EQ(gaze, QPointF()) << static_cast<int>(mood);
      }
    }
  }
}

TEST(MascotMotionOf, BaseBobAndEachMoodsOwnMotion) {
  // Chosen inside the peek mood's hand drop, which runs from 1.8 to 2.9; otherwise the expected
  // arm would be 0.
  const double t = 2.5;
  struct Case {
    MascotMood mood;
    MascotMotion expected;
  };
  // The motion all moods start from. The lift runs from 0 to bobAmp and never below the floor, the
  // two scales always add up to 2, so the body widens as it gets shorter, and scale and sway swing
  // at half the bob's rate.
  const auto base = [t](double bobAmp, double bobSpeed) {
    MascotMotion m;
    const double phase = bobSpeed * t;
    m.lift = bobAmp * (std::sin(phase) + 1) / 2;
    m.scaleX = 1 - 0.012 * std::sin(phase / 2 + 1);
    m.scaleY = 1 + 0.012 * std::sin(phase / 2 + 1);
    m.sway = 1.5 * std::sin(phase / 2);
    return m;
  };
  MascotMotion wave = base(3.5, 2);
  wave.arm = std::sin(9 * t);
  MascotMotion celebrate = base(0, 1.6);
  // At 2.5 s the cycle stands at 1.2 / 1.3 = 0.92, in the rest after the landing, so lift is 0 and
  // both scales are 1. The top of the flight is checked in a test of its own below.
  const MascotMotion::Hop hop = MascotMotion::hop(std::fmod(t, 1.3) / 1.3);
  celebrate.lift = hop.lift;
  celebrate.scaleX = hop.scaleX;
  celebrate.scaleY = hop.scaleY;
  celebrate.sway = 6 * std::sin(4.8 * t);
  celebrate.arm = std::sin(14 * t);
  MascotMotion worried = base(1.5, 3);
  worried.dx = 0.45 * std::sin(38 * t);
  MascotMotion sleepy = base(2, 0.9);
  sleepy.scaleX = 1 - 0.025 * std::sin(1.1 * t);
  sleepy.scaleY = 1 + 0.03 * std::sin(1.1 * t);
  MascotMotion peek = base(2.5, 1.6);
  // The hand moves over 0.25 s at each end of the drop, smoothed by e * e * (3 - 2 * e). Here the
  // two ramps give 2.8 and 1.6, so e is held at 1 and so is the arm.
  const double e = std::min({1.0, (t - 1.8) / 0.25, (2.9 - t) / 0.25});
  peek.arm = e * e * (3 - 2 * e);
  for (const Case& c :
       {Case{MascotMood::idle, base(3, 1.6)}, Case{MascotMood::happy, base(4, 2.4)},
        Case{MascotMood::wave, wave}, Case{MascotMood::celebrate, celebrate},
        Case{MascotMood::worried, worried}, Case{MascotMood::sleepy, sleepy}, Case{MascotMood::peek, peek}}) {
    MascotFrame frame = frameOf(c.mood, t);
    MascotPose pose = frame.pose;
    const MascotMotion m = MascotMotion::of(frame, pose);
    const int mood = static_cast<int>(c.mood);
    EXPECT_NEAR(m.lift, c.expected.lift, 1e-9) << mood;
    EXPECT_NEAR(m.dx, c.expected.dx, 1e-9) << mood;
    EXPECT_NEAR(m.sway, c.expected.sway, 1e-9) << mood;
    EXPECT_NEAR(m.scaleX, c.expected.scaleX, 1e-9) << mood;
    EXPECT_NEAR(m.scaleY, c.expected.scaleY, 1e-9) << mood;
    EXPECT_NEAR(m.arm, c.expected.arm, 1e-9) << mood;
  }
}

TEST(MascotMotionOf, PeekDropsItsHandOnceEvery3_4SecondsAndFlickers) {
  for (const double cycle : {0.0, 3.4, 6.8}) {
    // 1.0 and 3.3 lie outside the drop, while 1.8 and 2.9 are its very ends, where the ramp is 0.
    for (const double m : {1.0, 1.8, 2.9, 3.3}) {
      MascotFrame frame = frameOf(MascotMood::peek, cycle + m);
      MascotPose pose = frame.pose;
      EXPECT_NEAR(MascotMotion::of(frame, pose).arm, 0, 1e-9) << cycle + m;
    }
    // 2.35 is the middle of the drop from 1.8 to 2.9, where the arm is fully at 1.
    MascotFrame frame = frameOf(MascotMood::peek, cycle + 2.35);
    MascotPose pose = frame.pose;
    EXPECT_NEAR(MascotMotion::of(frame, pose).arm, 1, 1e-9) << cycle;
    // The flicker runs on the total time and not on the time within the cycle, so it differs from
    // one cycle to the next. It stays between 0.72 and 0.84.
    EXPECT_NEAR(pose.bodyAlpha, 0.78 + 0.06 * std::sin(2.2 * (cycle + 2.35)), 1e-9);
  }
}

// All three times are at 0.38 of a 1.3 s cycle, the top of the hop. For the last one, -0.806,
// std::fmod would lead to -0.62 and not to 0.38.
TEST(MascotMotionOf, CelebrateHopsOnTheFloorRemainder) {
  // At negative times the floor remainder keeps the cycle's fraction in [0, 1).
  for (const double t : {0.38 * 1.3, 1.3 + 0.38 * 1.3, -1.3 + 0.38 * 1.3}) {
    MascotFrame frame = frameOf(MascotMood::celebrate, t);
    MascotPose pose = frame.pose;
    EXPECT_NEAR(MascotMotion::of(frame, pose).lift, 20, 1e-6) << t;
  }
}

TEST(MascotMotionOf, StillIsNeutralAndLeavesThePose) {
  for (const MascotMood mood : allMoods) {
    // Time 0 is not neutral by itself: the bob formula would give half its height there, and the
    // scales would be off by 0.012 * sin(1). The still flag has to skip the formulas.
    MascotFrame frame = frameOf(mood, 0);
    frame.still = true;
    frame.tapAge = 0.3;  // a fresh tap shows nothing either
    MascotPose pose = frame.pose;
    const MascotMotion m = MascotMotion::of(frame, pose);
    // Compared exactly, since a still frame should give the plain neutral values and not the
    // result of a calculation.
    EXPECT_EQ(m.lift, 0);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.sway, 0);
    EXPECT_EQ(m.scaleX, 1);
    EXPECT_EQ(m.scaleY, 1);
    EXPECT_EQ(m.arm, 0);
    EXPECT_EQ(m.gaze, QPointF());
    // The pose is checked as well, because blinks and the peek flicker are written into it and do
    // not show in the returned motion.
    EXPECT_EQ(pose.smileEyes, frame.pose.smileEyes);
    EXPECT_EQ(pose.mouthOpen, frame.pose.mouthOpen);
    EXPECT_EQ(pose.eyeOpen, frame.pose.eyeOpen);
    EXPECT_EQ(pose.bodyAlpha, frame.pose.bodyAlpha);
  }
}

}  // namespace

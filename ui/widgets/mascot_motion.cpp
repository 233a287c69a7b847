/*
 * Turns a frame's time, phase, mood and tap age into movement. of() lays down the common bob,
 * breath and sway, lets the mood replace or extend them, and adds the tap reaction last, so the
 * order of these steps matters. Nothing is remembered between calls: blinks and glances seed a
 * generator with the number of the current time window, so equal times give equal movement.
 */
#include "ui/widgets/mascot_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "ui/widgets/mascot_hash.h"

namespace zelmor {

namespace {

constexpr double pi = std::numbers::pi;

// The remainder of a floor division: always in [0, divisor).
double floorMod(double value, double divisor) {
  const double r = value - divisor * std::floor(value / divisor);
  // For a tiny negative value the subtraction can round up to the divisor itself, which would
  // break the half-open range.
  return r >= divisor ? 0 : r;
}

double smoothstep(double e) {
  return e * e * (3 - 2 * e);
}

// The generator of the time window `window` (a whole number), offset by `salt`.
MascotHash windowHash(double window, std::int64_t salt) {
  return MascotHash(static_cast<std::uint64_t>(static_cast<std::int64_t>(window) + salt));
}

// |cos(pi d / 0.16)| while 0 < d < 0.16: the eye closes and reopens.
double closing(double d) {
  return d > 0 && d < 0.16 ? std::abs(std::cos(pi * d / 0.16)) : 1;
}

}  // namespace

double MascotMotion::blink(double t) {
  const double w = std::floor(t / 3.8);
  MascotHash hash = windowHash(w, 11);
  const double r1 = hash.next();
  const double r2 = hash.next();
  const double x = t - 3.8 * w;
  // The start lies between 0.4 and just under 3.0, so even a second blink ends before 3.4 and is
  // not cut off by the window's end at 3.8.
  const double start = 0.4 + 2.6 * r1;
  const double first = closing(x - start);
  // r2 exceeds 0.72 in about 28 % of windows.
  const double second = r2 > 0.72 ? closing(x - (start + 0.24)) : 1;
  return std::min(first, second);
}

QPointF MascotMotion::glance(double t) {
  const double w = std::floor(t / 5.2);
  MascotHash hash = windowHash(w, 97);
  const double r1 = hash.next();
  const double r2 = hash.next();
  const double x = t - 5.2 * w;
  double s = 0;
  // Out in 0.18 s, held until 3.42, then back. At x = 2.29 the ramp is 0.5, and smoothstep keeps
  // it 0.5.
  if (x > 2.2 && x < 3.6) s = smoothstep(std::min({1.0, (x - 2.2) / 0.18, (3.6 - x) / 0.18}));
  return QPointF(2 * r1 - 1, 1.2 * r2 - 0.8) * s;
}

MascotMotion::Hop MascotMotion::hop(double x) {
  if (x < 0.14) {  // crouch
    const double u = x / 0.14;
    return {0, 1 + 0.14 * u, 1 - 0.16 * u};
  }
  if (x < 0.62) {  // flight: the take-off stretches at once, then eases back
    const double u = (x - 0.14) / 0.48;
    // The stretch starts at 0.14 and is gone at u = 0.45, before the top of the jump.
    const double a = 0.14 * std::max(0.0, 1 - 2.2 * u);
    return {20 * std::sin(pi * u), 1 - 0.7 * a, 1 + a};
  }
  if (x < 0.74) {  // landing
    const double q = 0.16 * std::sin(pi * (x - 0.62) / 0.12);
    return {0, 1 + q, 1 - q};
  }
  return {0, 1, 1};
}

MascotMotion MascotMotion::of(const MascotFrame& frame, MascotPose& pose) {
  MascotMotion m;
  if (frame.still) return m;
  const double t = frame.t;
  const MascotMood mood = frame.mood;

  m.lift = pose.bobAmp * (std::sin(frame.phase) + 1) / 2;
  // Half the bob phase: one breath and one sway span two bobs.
  const double h = frame.phase / 2;
  const double v = 0.012 * std::sin(h + 1);
  m.scaleX = 1 - v;
  m.scaleY = 1 + v;
  m.sway = 1.5 * std::sin(h);

  if (pose.eyeOpen > 0.3 && mood != MascotMood::peek) pose.eyeOpen *= blink(t);
  if (mood == MascotMood::idle || mood == MascotMood::happy || mood == MascotMood::wave) m.gaze = glance(t);

  switch (mood) {
    case MascotMood::wave:
      m.arm = std::sin(9 * t);
      break;
    case MascotMood::celebrate: {
      // Replaces the bob and breath set above. At t = 1.95 the fraction is 0.5, so u = 0.75 and
      // the lift is about 14.1.
      const Hop jump = hop(floorMod(t, 1.3) / 1.3);
      m.lift = jump.lift;
      m.scaleX = jump.scaleX;
      m.scaleY = jump.scaleY;
      m.sway = 6 * std::sin(4.8 * t);
      m.arm = std::sin(14 * t);
      break;
    }
    case MascotMood::worried:
      m.dx = 0.45 * std::sin(38 * t);
      m.gaze = QPointF(std::sin(1.7 * t) > 0 ? 1 : -1, 0.1);
      break;
    case MascotMood::sleepy:
      m.scaleX = 1 - 0.025 * std::sin(1.1 * t);
      m.scaleY = 1 + 0.03 * std::sin(1.1 * t);
      break;
    case MascotMood::peek: {
      // The right hand drops from the eyes for about a second of every 3.4 s.
      const double c = floorMod(t, 3.4);
      // The signal rises from 1.8 to 2.05 s, holds at 1 until 2.65 and is back to 0 at 2.9.
      m.arm = c > 1.8 && c < 2.9 ? smoothstep(std::min({1.0, (c - 1.8) / 0.25, (2.9 - c) / 0.25})) : 0;
      pose.bodyAlpha += 0.06 * std::sin(2.2 * t);
      break;
    }
    case MascotMood::idle:
    case MascotMood::happy:
      break;
  }

  const double age = frame.tapAge;
  if (age >= 0 && age < 1) {
    // A wobble that starts at 0 and dies out; width and height change in opposite directions.
    const double q = 0.12 * std::exp(-6 * age) * std::sin(26 * age);
    m.scaleX += q;
    m.scaleY -= q;
    const double e = std::max(0.0, 1 - age / 0.9);
    // Taking the larger value means a tap can't weaken a smile the pose already has.
    pose.smileEyes = std::max(pose.smileEyes, e);
    pose.mouthOpen = std::max(pose.mouthOpen, 0.8 * e);
    pose.mouthCurve = std::max(pose.mouthCurve, e);
    pose.blush = std::max(pose.blush, e);
  }
  return m;
}

}  // namespace zelmor

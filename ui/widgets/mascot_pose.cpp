/*
 * Supplies the target pose for each mood and the blend between two poses. MascotState blends its
 * current pair when the mood changes, to get the new starting pose, and again for each frame.
 */
#include "ui/widgets/mascot_pose.h"

namespace zelmor {

MascotPose MascotPose::of(MascotMood mood) {
  // Each case sets just the fields that differ from the member defaults, so idle is the defaults
  // unchanged and peek keeps both arms at 28.
  MascotPose p;
  switch (mood) {
    case MascotMood::idle:
      break;
    case MascotMood::happy:
      p.smileEyes = 1;
      p.mouthCurve = 1;
      p.mouthOpen = 0.55;
      p.blush = 0.85;
      p.armL = 35;
      p.armR = 35;
      p.bobAmp = 4;
      p.bobSpeed = 2.4;
      break;
    case MascotMood::wave:
      p.smileEyes = 1;
      p.mouthCurve = 1;
      p.mouthOpen = 0.4;
      p.blush = 0.8;
      p.armL = 20;
      p.armR = 150;
      p.bobAmp = 3.5;
      p.bobSpeed = 2;
      break;
    case MascotMood::celebrate:
      p.smileEyes = 1;
      p.mouthCurve = 1;
      p.mouthOpen = 1;
      p.blush = 1;
      p.armL = 160;
      p.armR = 160;
      p.bobAmp = 0;
      break;
    case MascotMood::worried:
      p.pupil = 0.62;
      p.brows = 1;
      p.mouthCurve = -0.8;
      p.mouthOpen = 0.15;
      p.blush = 0.2;
      p.armL = 60;
      p.armR = 60;
      p.bobAmp = 1.5;
      p.bobSpeed = 3;
      break;
    case MascotMood::sleepy:
      p.eyeOpen = 0;
      p.mouthCurve = 0.2;
      p.blush = 0.45;
      p.armL = 4;
      p.armR = 4;
      p.bobAmp = 2;
      p.bobSpeed = 0.9;
      p.tilt = -8;
      break;
    case MascotMood::peek:
      p.mouthCurve = 0.7;
      p.mouthOpen = 0.35;
      p.blush = 0.9;
      p.handsToFace = 1;
      p.bodyAlpha = 0.78;
      p.bobAmp = 2.5;
      break;
  }
  return p;
}

MascotPose MascotPose::mix(const MascotPose& a, const MascotPose& b, double k) {
  // Nothing is clamped: at k = 1.13 an arm going from 28 to 150 reaches 28 + 122 × 1.13 = 165.86,
  // and a blush going from 0.55 to 1 passes 1. A field added to the pose needs its own line below,
  // or blends leave it at its default.
  const auto at = [k](double from, double to) { return from + (to - from) * k; };
  MascotPose p;
  p.eyeOpen = at(a.eyeOpen, b.eyeOpen);
  p.smileEyes = at(a.smileEyes, b.smileEyes);
  p.pupil = at(a.pupil, b.pupil);
  p.brows = at(a.brows, b.brows);
  p.mouthCurve = at(a.mouthCurve, b.mouthCurve);
  p.mouthOpen = at(a.mouthOpen, b.mouthOpen);
  p.blush = at(a.blush, b.blush);
  p.armL = at(a.armL, b.armL);
  p.armR = at(a.armR, b.armR);
  p.handsToFace = at(a.handsToFace, b.handsToFace);
  p.bodyAlpha = at(a.bodyAlpha, b.bodyAlpha);
  p.bobAmp = at(a.bobAmp, b.bobAmp);
  p.bobSpeed = at(a.bobSpeed, b.bobSpeed);
  p.tilt = at(a.tilt, b.tilt);
  return p;
}

}  // namespace zelmor

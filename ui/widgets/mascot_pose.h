#pragma once

#include "ui/widgets/mascot_mood.h"

namespace zelmor {

// The mascot's expression and posture. Angles are in degrees, lengths in drawing units (1/100 of
// the mascot's side).
struct MascotPose {
  double eyeOpen = 1;       // 0 closed to 1 open
  double smileEyes = 0;     // 0 normal eyes, 1 smiling arcs
  double pupil = 1;         // eye size factor
  double brows = 0;         // raised worried brows, 0 to 1
  double mouthCurve = 0.6;  // positive smiles; below -0.2 a wavy line
  double mouthOpen = 0;     // 0 to 1
  double blush = 0.55;      // cheek blush, 0 to 1
  double armL = 28;         // away from hanging down, outward positive
  double armR = 28;         // mirrored
  double handsToFace = 0;   // 1: both hands over the eyes
  double bodyAlpha = 1;
  double bobAmp = 3;
  double bobSpeed = 1.6;  // radians per second
  double tilt = 0;        // positive turns clockwise

  static MascotPose of(MascotMood mood);
  // Every field a + (b - a) k; k may pass 1 (overshoot).
  static MascotPose mix(const MascotPose& a, const MascotPose& b, double k);
};

}  // namespace zelmor

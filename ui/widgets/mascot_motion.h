#pragma once

#include <QPointF>

#include "ui/widgets/mascot_frame.h"
#include "ui/widgets/mascot_pose.h"

namespace zelmor {

// The movement of one frame, derived from the frame's time, phase, mood and tap age.
struct MascotMotion {
  double lift = 0;  // drawing units upward
  double dx = 0;    // drawing units sideways
  double sway = 0;  // degrees
  double scaleX = 1;
  double scaleY = 1;
  double arm = 0;  // a mood-specific arm signal
  QPointF gaze;    // the eyes' offset

  // One hop's lift and scales.
  struct Hop {
    double lift;
    double scaleX;
    double scaleY;
  };

  // The factor on eyeOpen at `t` (1 when the eyes are not blinking): one blink in every 3.8 s,
  // sometimes two.
  static double blink(double t);
  // The eyes' offset at `t`: a slide to a random target and back in every 5.2 s.
  static QPointF glance(double t);
  // One hop at the fraction `x` of its cycle, in [0, 1): crouch, flight, landing, rest.
  static Hop hop(double x);

  // The frame's motion; it also blinks and brightens `pose` (a copy of the frame's pose) where the
  // mood and a recent tap ask for it. Reduced motion gives the neutral motion and leaves the pose.
  static MascotMotion of(const MascotFrame& frame, MascotPose& pose);
};

}  // namespace zelmor

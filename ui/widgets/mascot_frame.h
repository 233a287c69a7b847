#pragma once

#include "ui/widgets/mascot_mood.h"
#include "ui/widgets/mascot_pose.h"

namespace zelmor {

// What one painted frame of the mascot needs, built fresh at paint time.
struct MascotFrame {
  MascotPose pose;  // the mixed pose
  MascotMood mood = MascotMood::idle;
  double t = 0;        // seconds; 0 when motion is reduced
  double phase = 0;    // the bob phase in radians; 0 when motion is reduced
  double tapAge = 0;   // seconds since the last tap, always on real time
  bool still = false;  // the platform asks for reduced motion
};

}  // namespace zelmor

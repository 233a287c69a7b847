#pragma once

namespace zelmor {

// A point or direction in the globe's space: x towards longitude 90 east, y towards the north
// pole, z towards latitude 0, longitude 0.
struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

}  // namespace zelmor

#pragma once

#include "ui/widgets/vec3.h"

namespace zelmor {

struct GlobeSpin;

// The turn of one globe frame: a yaw by -lon and a pitch by tilt, which bring the point at
// latitude `tilt`, longitude `lon` to (0, 0, 1), the point nearest the viewer. z > 0 after the
// turn is the visible half.
class GlobeRotation {
public:
  GlobeRotation(double lon, double tilt);
  explicit GlobeRotation(const GlobeSpin& spin);

  Vec3 apply(const Vec3& v) const;

private:
  double _sinYaw;
  double _cosYaw;
  double _sinPitch;
  double _cosPitch;
};

}  // namespace zelmor

/*
 * Takes the sines and cosines of a frame's two angles once, so that turning each point costs only
 * multiplications and additions.
 */
#include "ui/widgets/globe_rotation.h"

#include <cmath>
#include <numbers>

#include "ui/widgets/globe_spin.h"

namespace zelmor {

namespace {
constexpr double kRadians = std::numbers::pi / 180;
}  // namespace

GlobeRotation::GlobeRotation(double lon, double tilt)
    : _sinYaw(std::sin(-lon * kRadians)),
      _cosYaw(std::cos(-lon * kRadians)),
      _sinPitch(std::sin(tilt * kRadians)),
      _cosPitch(std::cos(tilt * kRadians)) {}

GlobeRotation::GlobeRotation(const GlobeSpin& spin) : GlobeRotation(spin.lon, spin.tilt) {}

// Yaw comes before pitch: with lon 90 and tilt 0, (1, 0, 0) goes to (0, 0, 1).
Vec3 GlobeRotation::apply(const Vec3& v) const {
  const double x = v.x * _cosYaw + v.z * _sinYaw;
  const double m = -v.x * _sinYaw + v.z * _cosYaw;
  return {x, v.y * _cosPitch - m * _sinPitch, v.y * _sinPitch + m * _cosPitch};
}

}  // namespace zelmor

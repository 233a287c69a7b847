/*
 * Steps a globe's longitude and tilt from one frame time to the next, easing exponentially towards
 * moving goals.
 */
#include "ui/widgets/globe_spin.h"

#include <algorithm>
#include <cmath>

namespace zelmor {

namespace {

// The floor remainder: the result lies in [0, divisor).
double floorMod(double value, double divisor) {
  return value - divisor * std::floor(value / divisor);
}

// A longitude in [-180, 180).
double wrapped(double lon) {
  return floorMod(lon + 540, 360) - 180;
}

}  // namespace

double GlobeSpin::targetTilt(const std::optional<GeoPoint>& point) {
  return std::min(35.0, std::max(-60.0, 0.7 * (point ? point->lat : 20.0)));
}

void GlobeSpin::advance(GlobeMode mode, const std::optional<GeoPoint>& point, bool still, double t) {
  // The first call and a clock running backwards give 0; a pause of 2 s counts as 0.05 s, so the
  // view doesn't leap.
  const double dt = last ? std::clamp(t - *last, 0.0, 0.05) : 0.0;
  last = t;
  const double target = targetTilt(point);
  if (still) {
    if (point) lon = point->lon;
    tilt = target;
    return;
  }
  if (mode == GlobeMode::spinning) {
    lon += 70 * dt;
    tilt += (15 - tilt) * (1 - std::exp(-2 * dt));
  } else {
    const double amplitude = mode == GlobeMode::protected_ ? 6 : 14;
    const double goal = (point ? point->lon : lon) + amplitude * std::sin(t / 9);
    // From lon 170 to goal -170: -340 + 540 = 200, less 180 leaves 20, so the view crosses the
    // date line instead of going back 340.
    const double diff = floorMod(goal - lon + 540, 360) - 180;  // the shorter way round
    const double f = 1 - std::exp(-1.8 * dt);
    lon += diff * f;
    tilt += (target - tilt) * f;
  }
  lon = wrapped(lon);
}

}  // namespace zelmor

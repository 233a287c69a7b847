#pragma once

#include <optional>

#include "ui/widgets/geo_point.h"
#include "ui/widgets/globe_mode.h"

namespace zelmor {

// The globe's view: the longitude and latitude at the view centre, in degrees, and the time of
// the last advance. Whoever shows a globe owns one and moves it once per frame with `advance`.
struct GlobeSpin {
  double lon = -40;
  double tilt = 22;
  std::optional<double> last;  // seconds; none before the first advance

  // The latitude the view settles at: 0.7 of the point's (14 without one), from -60 to 35.
  static double targetTilt(const std::optional<GeoPoint>& point);

  // Moves the view to the frame at `t` seconds: spinning turns east by 70° a second, the other
  // modes ease towards the point and sway about it; a frame counts at most 50 ms, and a repeated
  // t moves nothing. Under reduced motion the view jumps to the point.
  void advance(GlobeMode mode, const std::optional<GeoPoint>& point, bool still, double t);
};

}  // namespace zelmor

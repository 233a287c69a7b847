#pragma once

#include <optional>

#include "ui/widgets/geo_point.h"
#include "ui/widgets/hero_state.h"

namespace zelmor {

// What one frame of the globe dial shows, gathered by the dial at paint time.
struct GlobeDialFrame {
  double size = 0;  // the side of the dial's square, logical pixels
  HeroState state = HeroState::disconnected;
  std::optional<GeoPoint> point;
  double t = 0;        // seconds since the dial was made
  bool still = false;  // the platform asks for reduced motion
  bool rightToLeft = false;
  std::optional<double> connectedAt;  // when the state last became connected
  std::optional<double> failedAt;     // when the state last became failed
  double glow = 0;                    // the glows' opacity, as its fade stands
  double lit = 0;                     // the lit star images' opacity, as its fade stands
};

}  // namespace zelmor

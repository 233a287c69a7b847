#pragma once

#include <optional>

#include "ui/widgets/globe_dial_frame.h"

class QPainter;

namespace zelmor {

struct GlobeSpin;

// One frame of the globe dial, bottom to top: the dark theme's night glow, the tick ring, the
// connect ripple, the sphere (with its pop after a connect) and the two stars, all shifted
// sideways by the shake after a failure. It paints past the dial's square on every side (the
// ripple, the stars and the shake reach 0.12 of the side beyond it, the night glow farther).
class GlobeDialPainter {
public:
  // How far the frame reaches past every side of a square of side `size`.
  static double bleed(double size, bool dark);

  // What the fades of a state head for: the glows' opacity and the lit stars' opacity.
  static double glowTarget(HeroState state);
  static double litTarget(HeroState state);

  struct Ripple {
    double scale;
    double opacity;
  };
  // The ring that spreads from the sphere for 1.1 s after a connect.
  static std::optional<Ripple> ripple(const GlobeDialFrame& frame);
  // The sphere's scale: a damped dip to 0.94 and back in the 1.2 s after a connect, else 1.
  static double pop(const GlobeDialFrame& frame);
  // The sideways shift of the whole frame: three damped swings in the 0.42 s after a failure.
  static double shake(const GlobeDialFrame& frame);

  // Advances `spin` to the frame's time and paints the frame with the square at (0, 0, size).
  static void paint(QPainter& painter, const GlobeDialFrame& frame, GlobeSpin& spin);
};

}  // namespace zelmor

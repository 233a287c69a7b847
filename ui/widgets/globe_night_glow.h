#pragma once

#include <QRectF>

class QPainter;

namespace zelmor {

// The dark theme's glow behind the globe dial: an accent disc of 0.85 D at alpha 0.45 blurred by
// sigma 60 and a warm disc of D at alpha 0.25 blurred by sigma 80, moved by (0.12 D, 0.1 D) (D the
// sphere's diameter, sigmas in logical pixels). It only ever changes its opacity, so it is blurred
// once per size, device pixel ratio and theme and kept in the blur cache.
class GlobeNightGlow {
public:
  // How far the glow of a dial of side `size` reaches past the square's sides, to where its alpha
  // falls below 1/255.
  static double reach(double size);

  // The glow of the dial whose square is `square`, at `opacity`.
  static void paint(QPainter& painter, const QRectF& square, double opacity);
};

}  // namespace zelmor

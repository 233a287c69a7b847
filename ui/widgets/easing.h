#pragma once

#include <functional>

namespace zelmor {

// An animation curve: progress 0..1 to a value that is exactly 0 at 0 and exactly 1 at 1.
using Curve = std::function<double(double)>;

// The plain curves of the app's animations.
class Easing {
public:
  static double linear(double t);
  // The cubic Bezier (0, 0, 0.58, 1).
  static double easeOut(double t);
};

}  // namespace zelmor

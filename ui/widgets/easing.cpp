#include "ui/widgets/easing.h"

#include <algorithm>
#include <cmath>

namespace zelmor {

namespace {

// A cubic Bezier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2), as easing
// curves are given: y at the point whose x is `t`.
double cubicBezier(double x1, double y1, double x2, double y2, double t) {
  const auto at = [](double s, double p1, double p2) {
    return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
  };
  const auto slope = [](double s, double p1, double p2) {
    return 3 * (1 - s) * (1 - s) * p1 + 6 * (1 - s) * s * (p2 - p1) + 3 * s * s * (1 - p2);
  };
  // Newton's method from s = t, kept inside a bracket that bisection narrows when a step fails.
  double low = 0;
  double high = 1;
  double s = t;
  for (int i = 0; i < 50; ++i) {
    const double x = at(s, x1, x2) - t;
    if (std::abs(x) < 1e-12) break;
    (x < 0 ? low : high) = s;
    const double d = slope(s, x1, x2);
    const double next = d > 1e-9 ? s - x / d : -1;
    s = next > low && next < high ? next : (low + high) / 2;
  }
  return at(s, y1, y2);
}

}  // namespace

double Easing::linear(double t) {
  return std::clamp(t, 0.0, 1.0);
}

double Easing::easeOut(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return cubicBezier(0, 0, 0.58, 1, t);
}

}  // namespace zelmor

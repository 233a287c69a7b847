/*
 * Evaluates a damped spring in closed form, with no stepping and no state between calls. The
 * constructor reduces the physical values to a decay and a frequency, and the call operator turns
 * curve time into spring seconds for position().
 */
#include "ui/widgets/spring_curve.h"

#include <QtGlobal>
#include <cmath>

namespace zelmor {

SpringCurve::SpringCurve(double mass, double stiffness, double damping, double timeFactor)
    : _decay(-damping / (2 * mass)),
      _frequency(std::sqrt(4 * mass * stiffness - damping * damping) / (2 * mass)),
      _timeFactor(timeFactor) {
  // Otherwise the root above is zero or NaN, and position() divides by it.
  Q_ASSERT(damping * damping < 4 * mass * stiffness);
}

double SpringCurve::position(double seconds) const {
  // x(t) = 1 - e^(rt) (cos wt - (r / w) sin wt): 0 with no speed at t = 0, at rest at 1.
  const double envelope = std::exp(_decay * seconds);
  return 1 -
         envelope * (std::cos(_frequency * seconds) - _decay / _frequency * std::sin(_frequency * seconds));
}

double SpringCurve::operator()(double t) const {
  if (t <= 0) return 0;
  // The spring itself only comes close to 1: for snappy the decay is -17.15, so after 0.5 s the
  // envelope is still about 0.0002.
  if (t >= 1) return 1;
  return position(t * _timeFactor);
}

const SpringCurve& SpringCurve::pop() {
  static const SpringCurve curve(1, 224, 18.6, 0.9);
  return curve;
}

const SpringCurve& SpringCurve::soft() {
  static const SpringCurve curve(1, 158, 21.6, 0.9);
  return curve;
}

const SpringCurve& SpringCurve::snappy() {
  static const SpringCurve curve(1, 816, 34.3, 0.5);
  return curve;
}

}  // namespace zelmor

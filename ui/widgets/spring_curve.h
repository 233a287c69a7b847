#pragma once

namespace zelmor {

// An easing curve made from a spring: at curve time t it is the position, at t times the time
// factor, of an under-damped mass on a spring that starts at 0 at rest and comes to rest at 1. It
// overshoots 1 slightly before settling, and is exactly 0 at t = 0 and exactly 1 at t = 1.
class SpringCurve {
public:
  // The spring must be under-damped: damping² < 4 · mass · stiffness.
  SpringCurve(double mass, double stiffness, double damping, double timeFactor);

  double operator()(double t) const;
  // The spring's position at `seconds` of its own time.
  double position(double seconds) const;

  // Entrances, latency bars, tiles, cards and rows that appear or change selection.
  static const SpringCurve& pop();
  // Sheets, their bottom bars and the announcement card.
  static const SpringCurve& soft();
  // Presses and the e-mail field's focus change.
  static const SpringCurve& snappy();

private:
  double _decay;      // the envelope's exponent: -damping / (2 · mass)
  double _frequency;  // the damped angular frequency
  double _timeFactor;
};

}  // namespace zelmor

#include "ui/widgets/mascot_state.h"

#include <cmath>

namespace zelmor {

double MascotState::mixFactor(double d) {
  if (d <= 0) return 0;
  if (d >= 1.5) return 1;
  return 1 - std::exp(-8 * d) * std::cos(11 * d);
}

MascotState::MascotState(MascotMood mood) : _mood(mood), _from(MascotPose::of(mood)), _to(_from) {}

void MascotState::setMood(MascotMood mood, double t) {
  if (mood == _mood) return;
  _mood = mood;
  _from = MascotPose::mix(_from, _to, mixFactor(t - _moodAt));
  // The bob's speed changes from here on; the phase so far is kept, so the bob does not jump.
  _phase += _from.bobSpeed * (t - _phaseAt);
  _phaseAt = t;
  _to = MascotPose::of(mood);
  _moodAt = t;
}

void MascotState::tap(double t) {
  if (_tappable) _tapAt = t;
}

MascotFrame MascotState::frame(double t, bool still) const {
  MascotFrame f;
  f.pose = MascotPose::mix(_from, _to, mixFactor(t - _moodAt));
  f.mood = _mood;
  f.phase = still ? 0 : _phase + f.pose.bobSpeed * (t - _phaseAt);
  f.t = still ? 0 : t;
  f.tapAge = t - _tapAt;
  f.still = still;
  return f;
}

}  // namespace zelmor

#pragma once

#include "ui/widgets/mascot_frame.h"
#include "ui/widgets/mascot_mood.h"
#include "ui/widgets/mascot_pose.h"

namespace zelmor {

// The mascot's mood mix, bob phase and tap, on the time (seconds) that its owner passes in.
class MascotState {
public:
  // How far a mood change has mixed `d` seconds after it: a spring that overshoots 1 (about 1.130
  // at 0.2284 s) and is exactly 1 from 1.5 s on.
  static double mixFactor(double d);

  explicit MascotState(MascotMood mood);

  MascotMood mood() const { return _mood; }
  bool tappable() const { return _tappable; }
  void setTappable(bool tappable) { _tappable = tappable; }

  // A change to another mood at `t` starts a 1.5 s mix from the pose showing at `t`; the same mood
  // changes nothing.
  void setMood(MascotMood mood, double t);
  // A tap at `t`; only a tappable mascot reacts.
  void tap(double t);

  // The frame at `t`. With `still` the bob and the time stand at 0, while the mood mix and the tap
  // age still run on `t`.
  MascotFrame frame(double t, bool still) const;

private:
  MascotMood _mood;
  bool _tappable = false;
  MascotPose _from;
  MascotPose _to;
  double _moodAt = -10;
  double _tapAt = -10;
  double _phase = 0;  // the bob phase accumulated up to _phaseAt
  double _phaseAt = 0;
};

}  // namespace zelmor

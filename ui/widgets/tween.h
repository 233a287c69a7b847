#pragma once

#include <functional>

#include "core/runtime/clock.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/frame_listener.h"

namespace zelmor {

// A value that changes over a fixed time along a curve, from wherever it is to each new target
// (a change in the middle of a run starts from the value of that moment). Its value is computed
// from the current clock when read; `onFrame` runs on every frame of a run and once more at its
// end, so the owner repaints.
class Tween {
public:
  Tween(double initial, Clock::Duration duration, Curve curve, std::function<void()> onFrame = {});

  // Starts a run from the current value; the target it already heads for (or rests at) changes
  // nothing.
  void animateTo(double target);
  // Ends any run and rests at `value`.
  void jumpTo(double value);

  double value() const;
  double target() const { return _to; }
  bool isRunning() const;

private:
  double progress() const;
  void frame();

  Clock::Duration _duration;
  Curve _curve;
  std::function<void()> _onFrame;
  double _from;
  double _to;
  Clock::Instant _startedAt{};
  FrameListener _listener;
};

}  // namespace zelmor

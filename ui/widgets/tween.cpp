/*
 * Computes a moving value from the clock instead of storing it per frame. animateTo records the
 * start value, target and time and activates the listener, whose frames only notify the owner. The
 * listener's active flag is the running state: when it is off, progress is 1 and the value is the
 * target.
 */
#include "ui/widgets/tween.h"

#include <algorithm>

namespace zelmor {

Tween::Tween(double initial, Clock::Duration duration, Curve curve, std::function<void()> onFrame)
    : _duration(duration),
      _curve(std::move(curve)),
      _onFrame(std::move(onFrame)),
      _from(initial),
      _to(initial),
      _listener([this] { frame(); }) {}

void Tween::animateTo(double target) {
  if (target == _to) return;
  // Must come before the target and start time change, because value() reads both.
  _from = value();
  _to = target;
  _startedAt = Clock::current().monotonicNow();
  if (_duration <= Clock::Duration::zero()) {
    jumpTo(target);
    if (_onFrame) _onFrame();
    return;
  }
  _listener.setActive(true);
}

void Tween::jumpTo(double value) {
  _from = _to = value;
  _listener.setActive(false);
}

double Tween::progress() const {
  if (!_listener.isActive()) return 1;
  const auto elapsed = Clock::current().monotonicNow() - _startedAt;
  return std::clamp(std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(_duration), 0.0,
                    1.0);
}

double Tween::value() const {
  const double t = progress();
  if (t >= 1) return _to;
  // From 1 to 0.9, a curve result of 0.5 gives 0.95, and an overshoot of 1.02 gives 0.898.
  return _from + (_to - _from) * _curve(t);
}

bool Tween::isRunning() const {
  return progress() < 1;
}

void Tween::frame() {
  // The last frame paints the resting value and lets the ticker go.
  if (progress() >= 1) {
    _from = _to;
    _listener.setActive(false);
  }
  // The copy keeps the function alive if the callback destroys this tween.
  const std::function<void()> onFrame = _onFrame;
  if (onFrame) onFrame();
}

}  // namespace zelmor

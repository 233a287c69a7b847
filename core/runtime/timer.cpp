#include "core/runtime/timer.h"

#include <algorithm>

namespace zelmor {

Timer::Timer(std::function<void()> onTimeout) : _onTimeout(std::move(onTimeout)) {}

Timer::~Timer() = default;

void Timer::start(Clock::Duration interval) {
  _interval = interval;
  _periodic = false;
  schedule();
}

void Timer::startPeriodic(Clock::Duration interval) {
  // A period of zero would fire forever without time moving.
  _interval = std::max(interval, Clock::Duration(1));
  _periodic = true;
  schedule();
}

void Timer::stop() {
  _call.reset();
}

void Timer::schedule() {
  _call.reset();
  _call = Clock::current().callAfter(_interval, [this] { fire(); });
}

void Timer::fire() {
  // The next period is scheduled first, so the callback can still stop the timer; the callback
  // runs from a copy, so it can destroy the timer.
  if (_periodic) {
    schedule();
  } else {
    _call.reset();
  }
  const std::function<void()> callback = _onTimeout;
  if (callback) callback();
}

}  // namespace zelmor

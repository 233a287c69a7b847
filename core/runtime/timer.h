#pragma once

#include <functional>
#include <memory>

#include "core/runtime/clock.h"

namespace zelmor {

// A one-shot or periodic timer on the current clock. The callback may stop, restart or destroy
// the timer. Destroying the timer stops it. Event-loop thread only.
class Timer {
public:
  explicit Timer(std::function<void()> onTimeout);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Fires once, `interval` from now; a running timer starts over.
  void start(Clock::Duration interval);
  // Fires every `interval`, the first time `interval` from now; a running timer starts over.
  void startPeriodic(Clock::Duration interval);
  void stop();
  bool isActive() const { return _call != nullptr; }
  Clock::Duration interval() const { return _interval; }

private:
  void schedule();
  void fire();

  std::function<void()> _onTimeout;
  std::unique_ptr<ScheduledCall> _call;
  Clock::Duration _interval{0};
  bool _periodic = false;
};

}  // namespace zelmor

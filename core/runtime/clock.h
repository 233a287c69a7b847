#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace zelmor {

// A call that a clock will make later. Destroying the handle cancels the call; destroying it
// after (or during) the call is harmless: a handle names its own call only, never a later one.
class ScheduledCall {
public:
  virtual ~ScheduledCall() = default;
};

// Every "now", delay, timer and time-out of the app goes through the current clock, so tests can
// swap in a manual clock (tests/support) and run hours of timers in microseconds. The system clock
// is used until another is installed. Scheduling happens on the app's event loop; `now` and
// `monotonicNow` may be read from any thread.
class Clock {
public:
  using Duration = std::chrono::milliseconds;
  using Instant = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  // Local wall-clock time.
  virtual QDateTime now() const = 0;
  // A clock that never jumps: for elapsed times and stopwatches.
  virtual Instant monotonicNow() const = 0;
  // Calls `call` once, `delay` from now (a delay of 0 or less: as soon as possible).
  [[nodiscard]] virtual std::unique_ptr<ScheduledCall> callAfter(Duration delay,
                                                                 std::function<void()> call) = 0;

  static Clock& current();
  // Makes `clock` the current one (nullptr: the system clock) and returns the one it replaces.
  static Clock* install(Clock* clock);
  static Clock& system();
};

// Completes `delay` from now on the current clock.
QCoro::Task<> delay(Clock::Duration duration);

// Milliseconds elapsed since `start` on the current clock's monotonic time.
std::chrono::milliseconds elapsedSince(Clock::Instant start);

}  // namespace zelmor

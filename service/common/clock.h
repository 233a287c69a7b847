#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace brenvik {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Every wait, time-out and "now" of the service goes through this clock, so tests can run a
// 30-second budget on virtual time. A wait watches a condition: whoever changes what the
// condition reads calls notify() afterwards, and waiters look again.
class Clock {
public:
  virtual ~Clock() = default;

  virtual SteadyTime now() const = 0;
  virtual WallTime wallNow() const = 0;

  // Blocks until `ready` holds or `deadline` has come; returns the last value of `ready`.
  virtual bool waitUntil(SteadyTime deadline, const std::function<bool()>& ready) = 0;
  // Wakes every waiter to look at its condition again.
  virtual void notify() = 0;

  bool waitFor(Duration span, const std::function<bool()>& ready) { return waitUntil(now() + span, ready); }
  void sleepFor(Duration span) {
    waitUntil(now() + span, [] { return false; });
  }
};

// The real time of the machine.
class SystemClock final : public Clock {
public:
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
  bool waitUntil(SteadyTime deadline, const std::function<bool()>& ready) override;
  void notify() override;

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::uint64_t _generation = 0;
};

// Virtual time for tests: it moves only when advance() is called. waitForWaiters() lets a test
// know that a thread has reached its wait before it moves time on.
class ManualClock final : public Clock {
public:
  // Starts at 2024-05-01 10:00:00 UTC on the wall and at an arbitrary point on the steady line.
  ManualClock();

  SteadyTime now() const override;
  WallTime wallNow() const override;
  bool waitUntil(SteadyTime deadline, const std::function<bool()>& ready) override;
  void notify() override;

  void advance(Duration span);
  // Blocks (in real time) until at least `count` threads are waiting on this clock.
  void waitForWaiters(std::size_t count);
  std::size_t waiters() const;
  // Blocks (in real time) until `count` waits have begun on this clock since it was made, so a
  // test can tell a thread's next wait from the one it just left.
  void waitForWaitsStarted(std::size_t count);
  // The soonest deadline of the waits in progress (none without a wait), so a test can tell how
  // long a thread chose to wait.
  std::optional<SteadyTime> nextDeadline() const;

private:
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::condition_variable _waitersChanged;
  Duration _elapsed{};
  std::uint64_t _generation = 0;
  std::size_t _waiters = 0;
  std::size_t _waitsStarted = 0;
  std::multiset<SteadyTime> _deadlines;
};

// The clock the service uses: the system clock unless a test installed another one.
Clock& serviceClock();
// Installs `clock` as the service clock (nullptr goes back to the system clock). Tests only.
void setServiceClock(Clock* clock);

// A one-shot signal on a clock: fire() once, wait with a time-out.
class ClockEvent {
public:
  explicit ClockEvent(Clock& clock = serviceClock()) : _clock(clock) {}
  ClockEvent(const ClockEvent&) = delete;
  ClockEvent& operator=(const ClockEvent&) = delete;

  void fire();
  bool fired() const;
  // True when the event fired within `span`.
  bool waitFor(Duration span);
  void wait();

private:
  Clock& _clock;
  std::atomic<bool> _fired{false};
};

}  // namespace brenvik

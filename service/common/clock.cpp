/*
 * Blocks threads until a condition holds or a deadline comes, on real time or on time moved by
 * hand. Both clocks share one protocol: a waiter notes the generation under the mutex, tests its
 * condition unlocked, and sleeps only if the generation is still the same. A thread that changes a
 * condition must therefore store the change first and call notify() second. ClockEvent builds on
 * this with an atomic flag as its condition.
 */
#include "service/common/clock.h"

#include <atomic>

namespace brenvik {

// `ready` runs without the clock's mutex held, so it may take locks of its own; a notify() that
// comes while it runs bumps the generation, and the waiter looks again instead of sleeping.
bool SystemClock::waitUntil(SteadyTime deadline, const std::function<bool()>& ready) {
  std::unique_lock lock(_mutex);
  while (true) {
    const std::uint64_t seen = _generation;
    lock.unlock();
    const bool result = ready();
    lock.lock();
    if (result) return true;
    // Checked after `ready`, so a deadline already in the past still gets one look at the
    // condition.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (seen != _generation) continue;
    // The largest time point can overflow in a library that converts it to another clock, so an
    // endless wait has no deadline.
    if (deadline == SteadyTime::max()) {
      _changed.wait(lock);
    } else {
      _changed.wait_until(lock, deadline);
    }
  }
}

void SystemClock::notify() {
  {
    std::lock_guard lock(_mutex);
    ++_generation;
  }
  _changed.notify_all();
}

ManualClock::ManualClock() = default;

namespace {
// The wall time at which a manual clock starts.
const WallTime kManualWallStart = WallTime(std::chrono::seconds(1714557600));
}  // namespace

SteadyTime ManualClock::now() const {
  std::lock_guard lock(_mutex);
  return SteadyTime(std::chrono::hours(1000)) + _elapsed;
}

WallTime ManualClock::wallNow() const {
  std::lock_guard lock(_mutex);
  return kManualWallStart + std::chrono::duration_cast<WallTime::duration>(_elapsed);
}

bool ManualClock::waitUntil(SteadyTime deadline, const std::function<bool()>& ready) {
  std::unique_lock lock(_mutex);
  // Repeats the sum of now(), which cannot be called here: it would lock the mutex this thread
  // already holds.
  const auto current = [&] { return SteadyTime(std::chrono::hours(1000)) + _elapsed; };
  ++_waiters;
  ++_waitsStarted;
  const auto deadlineEntry = _deadlines.insert(deadline);
  _waitersChanged.notify_all();
  bool result = false;
  while (true) {
    const std::uint64_t seen = _generation;
    lock.unlock();
    result = ready();
    lock.lock();
    if (result || current() >= deadline) break;
    // No timed wait is needed, since virtual time moves only in advance(), which also bumps the
    // generation.
    if (seen == _generation) _changed.wait(lock);
  }
  --_waiters;
  // Erasing by iterator removes this wait's entry alone; erasing by value would also drop other
  // waits with the same deadline.
  _deadlines.erase(deadlineEntry);
  _waitersChanged.notify_all();
  return result;
}

void ManualClock::notify() {
  {
    std::lock_guard lock(_mutex);
    ++_generation;
  }
  _changed.notify_all();
}

void ManualClock::advance(Duration span) {
  {
    std::lock_guard lock(_mutex);
    _elapsed += span;
    ++_generation;
  }
  _changed.notify_all();
}

void ManualClock::waitForWaiters(std::size_t count) {
  std::unique_lock lock(_mutex);
  _waitersChanged.wait(lock, [&] { return _waiters >= count; });
}

void ManualClock::waitForWaitsStarted(std::size_t count) {
  std::unique_lock lock(_mutex);
  _waitersChanged.wait(lock, [&] { return _waitsStarted >= count; });
}

std::optional<SteadyTime> ManualClock::nextDeadline() const {
  std::lock_guard lock(_mutex);
  if (_deadlines.empty()) return std::nullopt;
  return *_deadlines.begin();
}

std::size_t ManualClock::waiters() const {
  std::lock_guard lock(_mutex);
  return _waiters;
}

namespace {
std::atomic<Clock*> installedClock{nullptr};
SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}
}  // namespace

Clock& serviceClock() {
  Clock* clock = installedClock.load();
  return clock ? *clock : systemClock();
}

// The pointer is stored without ownership, so the clock must outlive its use. A ClockEvent keeps
// the clock it was built with.
void setServiceClock(Clock* clock) {
  installedClock.store(clock);
}

void ClockEvent::fire() {
  _fired.store(true);
  _clock.notify();
}

bool ClockEvent::fired() const {
  return _fired.load();
}

bool ClockEvent::waitFor(Duration span) {
  return _clock.waitFor(span, [this] { return _fired.load(); });
}

void ClockEvent::wait() {
  _clock.waitUntil(SteadyTime::max(), [this] { return _fired.load(); });
}

}  // namespace brenvik

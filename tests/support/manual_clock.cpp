/*
 * Keeps simulated time as one elapsed count, and the waiting calls in a map sorted by due time and
 * then by sequence number. advance() and advanceToNext() both work through runDue(), which sets
 * the count to a call's due time before running it; both clock readings derive from that count.
 * The handle that callAfter() returns holds the queue weakly and cancels its call when destroyed.
 */
#include "tests/support/manual_clock.h"

namespace zelmor::testing {

class ManualClock::Call : public ScheduledCall {
public:
  Call(std::weak_ptr<Queue> queue, std::pair<Duration, std::uint64_t> key)
      : _queue(std::move(queue)), _key(key) {}
  ~Call() override {
    // Once the call has run its key is gone from the map, and erasing it again does nothing.
    if (const auto queue = _queue.lock()) queue->calls.erase(_key);
  }

private:
  std::weak_ptr<Queue> _queue;
  std::pair<Duration, std::uint64_t> _key;
};

ManualClock::ManualClock(QDateTime start) : _wallStart(std::move(start)) {
  _previous = Clock::install(this);
}

ManualClock::~ManualClock() {
  if (&Clock::current() == this) Clock::install(_previous);
}

QDateTime ManualClock::now() const {
  std::lock_guard lock(_mutex);
  return _wallStart.addMSecs((_wallOffset + _elapsed).count());
}

Clock::Instant ManualClock::monotonicNow() const {
  std::lock_guard lock(_mutex);
  return Instant{} + _elapsed;
}

ManualClock::Duration ManualClock::elapsed() const {
  std::lock_guard lock(_mutex);
  return _elapsed;
}

std::unique_ptr<ScheduledCall> ManualClock::callAfter(Duration delay, std::function<void()> call) {
  const std::pair key{elapsed() + std::max(delay, Duration::zero()), _queue->nextSequence++};
  _queue->calls.emplace(key, std::move(call));
  return std::make_unique<Call>(_queue, key);
}

void ManualClock::advance(Duration duration) {
  runDue(elapsed() + std::max(duration, Duration::zero()));
}

bool ManualClock::advanceToNext() {
  if (_queue->calls.empty()) return false;
  runDue(_queue->calls.begin()->first.first);
  return true;
}

void ManualClock::runDue(Duration until) {
  // Keep the queue alive even if a call destroys this clock's last user.
  const std::shared_ptr<Queue> queue = _queue;
  while (!queue->calls.empty() && queue->calls.begin()->first.first <= until) {
    auto first = queue->calls.begin();
    {
      // Locked for the time alone: the call below may read the clock, and this mutex is not
      // recursive.
      std::lock_guard lock(_mutex);
      _elapsed = std::max(_elapsed, first->first.first);
    }
    // Taken out of the map before it runs, because the call may schedule others or destroy its own
    // handle.
    std::function<void()> call = std::move(first->second);
    queue->calls.erase(first);
    call();
  }
  std::lock_guard lock(_mutex);
  // A call may itself have advanced the clock past `until`; time must not go back.
  _elapsed = std::max(_elapsed, until);
}

void ManualClock::setNow(const QDateTime& wallClock) {
  std::lock_guard lock(_mutex);
  _wallStart = wallClock;
  // With 5 s elapsed the offset becomes -5 s, so now() gives `wallClock` exactly and runs on from
  // there.
  _wallOffset = -_elapsed;
}

std::size_t ManualClock::pendingCalls() const {
  return _queue->calls.size();
}

std::optional<Clock::Duration> ManualClock::untilNext() const {
  if (_queue->calls.empty()) return std::nullopt;
  return _queue->calls.begin()->first.first - elapsed();
}

}  // namespace zelmor::testing

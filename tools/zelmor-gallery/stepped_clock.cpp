/*
 * Keeps waiting calls in a map sorted by due time and runs them only inside advanceTo. callAfter
 * hands out a handle whose destruction cancels its call.
 */
#include "tools/zelmor-gallery/stepped_clock.h"

#include <algorithm>

namespace zelmor::gallery {

class SteppedClock::Call : public ScheduledCall {
public:
  Call(std::weak_ptr<Queue> queue, Queue::key_type key) : _queue(std::move(queue)), _key(key) {}
  ~Call() override {
    // The queue is held weakly, so a handle may outlive the clock; erasing a key that has already
    // run does nothing.
    if (const auto queue = _queue.lock()) queue->erase(_key);
  }

private:
  std::weak_ptr<Queue> _queue;
  Queue::key_type _key;
};

SteppedClock::SteppedClock() {
  _previous = Clock::install(this);
}

SteppedClock::~SteppedClock() {
  // Restores the previous clock only if no other one was installed meanwhile.
  if (&Clock::current() == this) Clock::install(_previous);
}

QDateTime SteppedClock::now() const {
  return _start.addMSecs(_elapsed.count());
}

Clock::Instant SteppedClock::monotonicNow() const {
  return Instant{} + _elapsed;
}

std::unique_ptr<ScheduledCall> SteppedClock::callAfter(Duration delay, std::function<void()> call) {
  // The sequence number keeps calls with equal due times apart and in the order they were made.
  const Queue::key_type key{_elapsed + std::max(delay, Duration::zero()), _nextSequence++};
  _queue->emplace(key, std::move(call));
  return std::make_unique<Call>(_queue, key);
}

void SteppedClock::advanceTo(Duration time) {
  // Each entry leaves the queue before it runs, since a call may add or cancel others. Advancing
  // to 100 ms runs a call due at 50, and also one it adds for 66.
  const std::shared_ptr<Queue> queue = _queue;
  while (!queue->empty() && queue->begin()->first.first <= time) {
    const auto first = queue->begin();
    _elapsed = std::max(_elapsed, first->first.first);
    std::function<void()> call = std::move(first->second);
    queue->erase(first);
    call();
  }
  _elapsed = std::max(_elapsed, time);
}

}  // namespace zelmor::gallery

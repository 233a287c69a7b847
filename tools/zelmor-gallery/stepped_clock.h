#pragma once

#include <QDateTime>
#include <cstdint>
#include <map>
#include <memory>

#include "core/runtime/clock.h"

namespace zelmor::gallery {

// The gallery's time: it stands still while a frame is painted and moves only when the gallery
// steps it, running every call that falls due on the way, in due order. It installs itself as the
// current clock while it lives, so drawings, timers and the frame ticker all run on it.
class SteppedClock : public Clock {
public:
  SteppedClock();
  ~SteppedClock() override;
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;

  QDateTime now() const override;
  Instant monotonicNow() const override;
  std::unique_ptr<ScheduledCall> callAfter(Duration delay, std::function<void()> call) override;

  // Moves time forward to `time` since the clock was made.
  void advanceTo(Duration time);
  Duration elapsed() const { return _elapsed; }
  bool hasPendingCalls() const { return !_queue->empty(); }

private:
  using Queue = std::map<std::pair<Duration, std::uint64_t>, std::function<void()>>;
  class Call;

  std::shared_ptr<Queue> _queue = std::make_shared<Queue>();
  std::uint64_t _nextSequence = 0;
  Duration _elapsed{0};
  QDateTime _start = QDateTime::currentDateTime();
  Clock* _previous = nullptr;
};

}  // namespace zelmor::gallery

#pragma once

#include <QDateTime>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/runtime/clock.h"

namespace zelmor::testing {

// A clock for tests: time stands still until the test advances it, and every call that falls due
// on the way runs at its due time, in due order (calls due at the same time in the order they
// were scheduled). A six-hour timer chain runs in microseconds. It installs itself as the
// current clock while it lives.
class ManualClock : public Clock {
public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)));
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  QDateTime now() const override;
  Instant monotonicNow() const override;
  std::unique_ptr<ScheduledCall> callAfter(Duration delay, std::function<void()> call) override;

  // Moves time forward by `duration`, running what falls due, including calls scheduled by
  // those calls.
  void advance(Duration duration);
  // Moves time to the next due call and runs it (and all due with it); false when none is left.
  bool advanceToNext();
  // Sets the wall clock alone (a clock change): monotonic time and due calls do not move.
  void setNow(const QDateTime& wallClock);

  std::size_t pendingCalls() const;
  // Time left until the next due call, if any.
  std::optional<Duration> untilNext() const;
  // Monotonic time since the clock was made.
  Duration elapsed() const;

private:
  struct Queue {
    std::map<std::pair<Duration, std::uint64_t>, std::function<void()>> calls;
    std::uint64_t nextSequence = 0;
  };
  class Call;

  void runDue(Duration until);

  mutable std::mutex _mutex;  // guards the two times, read from any thread
  QDateTime _wallStart;
  Duration _wallOffset{0};
  Duration _elapsed{0};
  std::shared_ptr<Queue> _queue = std::make_shared<Queue>();
  Clock* _previous = nullptr;
};

}  // namespace zelmor::testing

/*
 * Provides the app's time and one-shot timers through a clock that can be replaced. `delay`
 * schedules a call on the current clock and waits for the completion which that call finishes; the
 * system clock passes the call to a host object that maps Qt timer ids to callbacks. The returned
 * handle owns the schedule: destroying it early cancels the call. Qt timers belong to their
 * object's thread, so scheduling and cancelling have to happen on the host's thread.
 */
#include "core/clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <atomic>
#include <unordered_map>

#include "core/completion.h"

namespace zelmor {

namespace {

// Receives the Qt timer events of every call the system clock schedules. One object, so a call
// can be cancelled or can cancel itself without deleting a QTimer inside its own signal.
class TimerHost : public QObject {
public:
  int add(Clock::Duration delay, std::function<void()> call) {
    // A negative delay counts as zero. Qt returns 0 when it cannot start a timer; the call is then
    // not stored and does not run.
    const int id = startTimer(std::max(delay, Clock::Duration::zero()), Qt::PreciseTimer);
    if (id != 0) _calls.emplace(id, std::move(call));
    return id;
  }

  void cancel(int id) {
    if (_calls.erase(id) > 0) killTimer(id);
  }

protected:
  void timerEvent(QTimerEvent* event) override {
    const int id = event->timerId();
    // Qt timers repeat until killed; this makes it fire once.
    killTimer(id);
    const auto it = _calls.find(id);
    if (it == _calls.end()) return;
    // Moved out and erased before it runs, because the call may schedule another timer, which can
    // invalidate the iterator, or destroy its own handle, whose `cancel` then finds nothing.
    std::function<void()> call = std::move(it->second);
    _calls.erase(it);
    call();
  }

private:
  std::unordered_map<int, std::function<void()>> _calls;
};

class SystemCall : public ScheduledCall {
public:
  SystemCall(TimerHost* host, int id) : _host(host), _id(id) {}
  ~SystemCall() override {
    if (_host) _host->cancel(_id);
  }

private:
  QPointer<TimerHost> _host;
  int _id;
};

class SystemClock : public Clock {
public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  Instant monotonicNow() const override { return std::chrono::steady_clock::now(); }

  std::unique_ptr<ScheduledCall> callAfter(Duration delay, std::function<void()> call) override {
    TimerHost* timerHost = host();
    return std::make_unique<SystemCall>(timerHost, timerHost->add(delay, std::move(call)));
  }

private:
  // Made at first use, after the application object exists, and owned by it.
  TimerHost* host() {
    if (!_host) {
      _host = new TimerHost;
      QCoreApplication* app = QCoreApplication::instance();
      // Qt requires a parent and its child to share a thread, so on another thread the host stays
      // without a parent.
      if (app && app->thread() == QThread::currentThread()) _host->setParent(app);
    }
    return _host;
  }

  QPointer<TimerHost> _host;
};

std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

Clock& Clock::current() {
  Clock* clock = installed.load(std::memory_order_acquire);
  return clock ? *clock : system();
}

// Passing null brings the system clock back. The clock is not owned here and must outlive its use.
Clock* Clock::install(Clock* clock) {
  Clock* previous = installed.exchange(clock, std::memory_order_acq_rel);
  return previous ? previous : &system();
}

QCoro::Task<> delay(Clock::Duration duration) {
  auto done = Completion<>::make();
  // The handle must stay a named local: it lives across the wait, while a discarded one would
  // cancel the timer at once.
  const auto call = Clock::current().callAfter(duration, [done] { done->complete(); });
  co_await wait(done);
}

std::chrono::milliseconds elapsedSince(Clock::Instant start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().monotonicNow() - start);
}

}  // namespace zelmor

#include "core/runtime/clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <atomic>
#include <unordered_map>

#include "core/runtime/completion.h"

namespace zelmor {

namespace {

// Receives the Qt timer events of every call the system clock schedules. One object, so a call
// can be cancelled or can cancel itself without deleting a QTimer inside its own signal. Calls are
// keyed by a number of our own that is never used twice: Qt hands a released timer id to the next
// timer, so a handle kept after its call ran must not name the call that got the same id.
class TimerHost : public QObject {
public:
  quint64 add(Clock::Duration delay, std::function<void()> call) {
    const int timerId = startTimer(std::max(delay, Clock::Duration::zero()), Qt::PreciseTimer);
    const quint64 key = ++_lastKey;
    if (timerId != 0) {
      _calls.emplace(key, Pending{timerId, std::move(call)});
      _keyOfTimer.emplace(timerId, key);
    }
    return key;
  }

  // Does nothing for a call that already ran or was cancelled.
  void cancel(quint64 key) {
    const auto it = _calls.find(key);
    if (it == _calls.end()) return;
    killTimer(it->second.timerId);
    _keyOfTimer.erase(it->second.timerId);
    _calls.erase(it);
  }

protected:
  void timerEvent(QTimerEvent* event) override {
    const int timerId = event->timerId();
    killTimer(timerId);
    const auto key = _keyOfTimer.find(timerId);
    if (key == _keyOfTimer.end()) return;
    const auto it = _calls.find(key->second);
    _keyOfTimer.erase(key);
    if (it == _calls.end()) return;
    std::function<void()> call = std::move(it->second.call);
    _calls.erase(it);
    call();
  }

private:
  struct Pending {
    int timerId;
    std::function<void()> call;
  };

  quint64 _lastKey = 0;
  std::unordered_map<quint64, Pending> _calls;
  std::unordered_map<int, quint64> _keyOfTimer;
};

class SystemCall : public ScheduledCall {
public:
  SystemCall(TimerHost* host, quint64 key) : _host(host), _key(key) {}
  ~SystemCall() override {
    if (_host) _host->cancel(_key);
  }

private:
  QPointer<TimerHost> _host;
  quint64 _key;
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

Clock* Clock::install(Clock* clock) {
  Clock* previous = installed.exchange(clock, std::memory_order_acq_rel);
  return previous ? previous : &system();
}

QCoro::Task<> delay(Clock::Duration duration) {
  auto done = Completion<>::make();
  const auto call = Clock::current().callAfter(duration, [done] { done->complete(); });
  co_await wait(done);
}

std::chrono::milliseconds elapsedSince(Clock::Instant start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().monotonicNow() - start);
}

}  // namespace zelmor

#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace zelmor::testing {

// The event loop until `done` holds, for work that ends on a real process (the demo world); the
// real-time limit only guards against a hung test. The loop wakes every few milliseconds too, as
// such work may finish on another thread without posting an event.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::seconds limit = std::chrono::seconds(30)) {
  const QDeadlineTimer deadline(limit);
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace zelmor::testing

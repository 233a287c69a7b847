#pragma once

#include <QEvent>
#include <QObject>
#include <exception>
#include <utility>

#include "core/app_log.h"

namespace zelmor {

// Runs `call` and turns what it throws into an "uncaught" log entry and the result false.
template <typename Call>
bool catchUncaught(Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (...) {
    AppLog::reportUncaught(std::current_exception());
    return false;
  }
}

// The application object of the runner and tools (over QCoreApplication or QApplication): an
// exception thrown by an event handler is logged and the event counts as not handled, instead of
// taking the process down.
template <typename Application>
class GuardedApplication : public Application {
public:
  using Application::Application;

  bool notify(QObject* receiver, QEvent* event) override {
    return catchUncaught([&] { return Application::notify(receiver, event); });
  }
};

}  // namespace zelmor

#pragma once

#include <qcoro/qcorotask.h>
#include <exception>
#include <memory>
#include <utility>

#include "core/runtime/completion.h"

namespace zelmor {

// "One operation of a kind in flight, shared by its callers": the first `join` starts the work,
// later ones while it runs wait for the same result (or the same exception). The slot clears as
// the work completes, before any caller resumes, so a caller that joins again on the way out
// starts a fresh operation. Event-loop thread only.
template <typename T = void>
class SharedTask {
public:
  // `start` is called only when nothing is in flight; it returns the work as a task.
  template <typename Start>
  QCoro::Task<T> join(Start&& start) {
    std::shared_ptr<Completion<T>> completion = _state->current;
    if (!completion) {
      completion = Completion<T>::make();
      _state->current = completion;
      drive(std::forward<Start>(start)(), completion, _state);
    }
    return awaitResult(std::move(completion));
  }

  bool inFlight() const { return _state->current != nullptr; }

  // Forgets the operation in flight (its callers still get its result); the next join starts anew.
  void reset() { _state = std::make_shared<State>(); }

private:
  struct State {
    std::shared_ptr<Completion<T>> current;
  };

  static QCoro::Task<T> awaitResult(std::shared_ptr<Completion<T>> completion) {
    co_return co_await wait(std::move(completion));
  }

  static QCoro::Task<> drive(QCoro::Task<T> work, std::shared_ptr<Completion<T>> completion,
                             std::weak_ptr<State> owner) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await std::move(work);
      } catch (...) {
        error = std::current_exception();
      }
      clear(owner, completion);
      if (error)
        completion->fail(error);
      else
        completion->complete();
    } else {
      std::optional<T> value;
      try {
        value.emplace(co_await std::move(work));
      } catch (...) {
        error = std::current_exception();
      }
      clear(owner, completion);
      if (error)
        completion->fail(error);
      else
        completion->complete(std::move(*value));
    }
  }

  static void clear(const std::weak_ptr<State>& owner, const std::shared_ptr<Completion<T>>& completion) {
    if (const auto state = owner.lock(); state && state->current == completion) state->current.reset();
  }

  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace zelmor

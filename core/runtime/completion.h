#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelmor {

namespace detail {
struct NoValue {};
}  // namespace detail

// A result that arrives once and that any number of coroutines await. QCoro tasks have a single
// awaiter (the result is moved out); this is the slot that shared operations, delays and
// time-outs complete. Awaiters resume synchronously, in the order they began to wait, inside
// `complete` or `fail`. Event-loop thread only.
template <typename T = void>
class Completion {
  using Stored = std::conditional_t<std::is_void_v<T>, detail::NoValue, T>;

public:
  static std::shared_ptr<Completion> make() { return std::make_shared<Completion>(); }

  bool isDone() const { return _done; }

  // The first completion wins; later ones return false and change nothing.
  template <typename... Args>
  bool complete(Args&&... args) {
    if (_done) return false;
    _value.emplace(std::forward<Args>(args)...);
    finish();
    return true;
  }

  bool fail(std::exception_ptr error) {
    if (_done) return false;
    _error = std::move(error);
    finish();
    return true;
  }

  class Awaiter {
  public:
    explicit Awaiter(std::shared_ptr<Completion> completion) : _completion(std::move(completion)) {}
    bool await_ready() const noexcept { return _completion->_done; }
    void await_suspend(std::coroutine_handle<> waiter) { _completion->_waiters.push_back(waiter); }
    T await_resume() const {
      if (_completion->_error) std::rethrow_exception(_completion->_error);
      if constexpr (!std::is_void_v<T>) return *_completion->_value;
    }

  private:
    std::shared_ptr<Completion> _completion;
  };

private:
  void finish() {
    _done = true;
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(_waiters);
    for (const std::coroutine_handle<> waiter : waiters)
      waiter.resume();
  }

  bool _done = false;
  std::optional<Stored> _value;
  std::exception_ptr _error;
  std::vector<std::coroutine_handle<>> _waiters;
};

// `co_await wait(completion)`: the awaiter keeps the completion alive while it waits.
template <typename T>
typename Completion<T>::Awaiter wait(std::shared_ptr<Completion<T>> completion) {
  return typename Completion<T>::Awaiter(std::move(completion));
}

}  // namespace zelmor

#pragma once

#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelmor::testing {

// Watches a task that a test does not await: whether it finished, with what, or what it threw.
// Tests drive the task by advancing a manual clock or completing the slots it waits on.
template <typename T = void>
class TaskProbe {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

public:
  explicit TaskProbe(QCoro::Task<T> task) { watch(std::move(task)); }
  TaskProbe(const TaskProbe&) = delete;  // the watching coroutine holds `this`
  TaskProbe& operator=(const TaskProbe&) = delete;

  bool done() const { return _value.has_value() || _error != nullptr; }
  bool failed() const { return _error != nullptr; }
  const std::optional<Value>& value() const { return _value; }
  std::exception_ptr error() const { return _error; }

private:
  QCoro::Task<> watch(QCoro::Task<T> task) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        _value = true;
      } else {
        _value.emplace(co_await std::move(task));
      }
    } catch (...) {
      _error = std::current_exception();
    }
  }

  std::optional<Value> _value;
  std::exception_ptr _error;
};

}  // namespace zelmor::testing

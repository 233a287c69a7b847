#pragma once

#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>

#include "core/runtime/clock.h"
#include "core/runtime/completion.h"

namespace zelmor {

// Runs a task nobody awaits. What it throws is logged under "uncaught" instead of vanishing with
// the task.
void spawn(QCoro::Task<> task);

namespace detail {

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> work, std::shared_ptr<Completion<std::optional<T>>> slot) {
  try {
    slot->complete(co_await std::move(work));
  } catch (...) {
    slot->fail(std::current_exception());
  }
}

QCoro::Task<> settleVoid(QCoro::Task<> work, std::shared_ptr<Completion<bool>> slot);

}  // namespace detail

// The task's result, or nullopt when it has not finished `limit` from now on the current clock.
// A task that runs late is abandoned: it runs on, and its result is dropped. What the task throws
// before the limit is thrown here.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> work, Clock::Duration limit) {
  auto slot = Completion<std::optional<T>>::make();
  const auto expiry = Clock::current().callAfter(limit, [slot] { slot->complete(std::nullopt); });
  detail::settle(std::move(work), slot);
  co_return co_await wait(slot);
}

// True when the task finished within `limit`.
QCoro::Task<bool> withTimeout(QCoro::Task<> work, Clock::Duration limit);

}  // namespace zelmor

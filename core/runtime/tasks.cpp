#include "core/runtime/tasks.h"

#include "core/app_log.h"

namespace zelmor {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    AppLog::reportUncaught(std::current_exception());
  }
}

}  // namespace

void spawn(QCoro::Task<> task) {
  // The returned task is dropped at once; QCoro lets the coroutine finish on its own.
  guarded(std::move(task));
}

namespace detail {

QCoro::Task<> settleVoid(QCoro::Task<> work, std::shared_ptr<Completion<bool>> slot) {
  try {
    co_await std::move(work);
    slot->complete(true);
  } catch (...) {
    slot->fail(std::current_exception());
  }
}

}  // namespace detail

QCoro::Task<bool> withTimeout(QCoro::Task<> work, Clock::Duration limit) {
  auto slot = Completion<bool>::make();
  const auto expiry = Clock::current().callAfter(limit, [slot] { slot->complete(false); });
  detail::settleVoid(std::move(work), slot);
  co_return co_await wait(slot);
}

}  // namespace zelmor

#include "core/vpn/status_waiter.h"

#include <algorithm>

#include "core/runtime/tasks.h"

namespace zelmor {

namespace {

QCoro::Task<TunnelStatus> arrival(std::shared_ptr<Completion<TunnelStatus>> slot) {
  co_return co_await zelmor::wait(std::move(slot));
}

}  // namespace

StatusWaiter::StatusWaiter(qint64 after) : _after(after) {}

void StatusWaiter::startedAs(qint64 call) {
  _after = std::max(_after, call);
}

bool StatusWaiter::offer(const TunnelStatus& status) {
  if (status.call <= _after) return false;
  if (status.state != TunnelState::connected && status.state != TunnelState::disconnected) return false;
  return _slot->complete(status);
}

QCoro::Task<std::optional<TunnelStatus>> StatusWaiter::wait(Clock::Duration limit) {
  // A status that came while the start request was under way has completed the slot already.
  if (_slot->isDone()) co_return co_await arrival(_slot);
  co_return co_await withTimeout(arrival(_slot), limit);
}

}  // namespace zelmor

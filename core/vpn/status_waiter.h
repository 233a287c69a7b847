#pragma once

#include <qcoro/qcorotask.h>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "core/desktop/tunnel_status.h"
#include "core/runtime/clock.h"
#include "core/runtime/completion.h"

namespace zelmor {

// Waits for the outcome of one start request: the first connected or disconnected status that a
// status poll queued after the request reports. A status read by an earlier poll (one that was
// already queued when the request was made) says nothing about this start and is passed over.
// Event-loop thread only.
class StatusWaiter {
public:
  // Statuses of calls numbered up to `after` are stale.
  explicit StatusWaiter(qint64 after);

  // Raises the floor: statuses of calls up to `call` (the start request's own) are stale too.
  void startedAs(qint64 call);
  // Completes the wait with a connected or disconnected status of a later poll; true when it did.
  bool offer(const TunnelStatus& status);
  bool isDone() const { return _slot->isDone(); }

  // The awaited status, or none when none came within `limit` from now.
  QCoro::Task<std::optional<TunnelStatus>> wait(Clock::Duration limit);

private:
  qint64 _after;
  std::shared_ptr<Completion<TunnelStatus>> _slot = Completion<TunnelStatus>::make();
};

}  // namespace zelmor

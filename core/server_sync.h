#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

namespace zelmor {

class ConnectionController;

// The steps of a server sync, in the order they run; `none` names a sync that ran through.
enum class SyncStep { none, registration, region, home, servers, config, update, access, awg, suggested };

QString syncStepName(SyncStep step);

// Where a sync stopped and why; `step` is none when it ran through.
struct SyncOutcome {
  SyncStep step = SyncStep::none;
  QString error;
};

// One pass of exchanges with the configuration API, each step awaited in turn: registration, the
// device's connection (the region, and the home information while no tunnel is up), the server
// list, the remote configuration, the update offer, regional reachability (not awaited), the
// AmneziaWG credentials, the suggested server. It stops at the first step that fails with an
// error (logged once, "[Sync] <step> failed: <error>"); a step that gets no answer goes on. What a
// step throws otherwise reaches the caller. Overlapping syncs share the calls in flight.
QCoro::Task<SyncOutcome> syncWithServer(ConnectionController& controller);

}  // namespace zelmor

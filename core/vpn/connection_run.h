#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/runtime/clock.h"
#include "core/servers/server.h"
#include "core/vpn/status_waiter.h"
#include "core/vpn/transport.h"

namespace zelmor {

// One connection run: what it counts, where it stands and whether it was cancelled. Each connect
// makes its own, so a run that a disconnect cancelled keeps writing to its own record only and
// never to the one of the run that follows it. Event-loop thread only.
class ConnectionRun {
public:
  ConnectionRun(QString source, QString id, QDateTime start);

  const QString source;
  const QString id;
  const QDateTime start;         // local wall-clock time
  const Clock::Instant started;  // for the run's stopwatch

  // Counts one attempt on the server: its host and (once) its location.
  void countAttempt(const Server& server);

  qint64 attempts = 0;
  QStringList serversTried;    // hosts, in the order of their first attempt
  QStringList locationsTried;  // locations, in the order of their first attempt
  bool secondPass = false;
  bool reported = false;  // the run's end went to analytics and the reports
  qint64 failedAttempts = 0;
  std::optional<QString> lastError;  // the error code of the last failed attempt

  // What the run used last; kept for its end line and its events.
  ServerPtr server;
  ServerPtr entry;
  std::optional<Transport> transport;

  bool cancelled = false;
  // The run stopped the tunnel itself before judging the network.
  bool stoppedTunnel = false;
  // The wait of the attempt in progress, if any.
  std::shared_ptr<StatusWaiter> waiter;
};

}  // namespace zelmor

/*
 * Starts a run's stopwatch when its record is made, and counts its attempts.
 */
#include "core/vpn/connection_run.h"

namespace zelmor {

ConnectionRun::ConnectionRun(QString source, QString id, QDateTime start)
    : source(std::move(source)),
      id(std::move(id)),
      start(std::move(start)),
      started(Clock::current().monotonicNow()) {}

// Three attempts on one host give attempts 3 but one entry in serversTried.
void ConnectionRun::countAttempt(const Server& server) {
  ++attempts;
  if (!serversTried.contains(server.hostname)) serversTried.append(server.hostname);
  if (!locationsTried.contains(server.location)) locationsTried.append(server.location);
}

}  // namespace zelmor

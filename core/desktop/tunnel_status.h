#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/desktop/tunnel_state.h"

namespace zelmor {

// One status of the tunnel service as the pipe client reports it.
struct TunnelStatus {
  TunnelState state = TunnelState::disconnected;
  // The service's last error ("start", "dropped"); "service" when the service does not answer.
  std::optional<QString> error;
  // When the tunnel came up, in local time.
  std::optional<QDateTime> since;
  // Kill-switch filters are in force: traffic outside the tunnel is blocked.
  bool blocking = false;
  // The number of the pipe client's queued call whose answer this is (0: none), so that a waiter
  // can tell a status read after its request from one read before. Not part of the value.
  qint64 call = 0;

  bool operator==(const TunnelStatus& other) const {
    return state == other.state && error == other.error && since == other.since && blocking == other.blocking;
  }

  // "connected", "disconnected (start)": for logs and the command-line tool.
  QString describe() const;
};

}  // namespace zelmor

Q_DECLARE_METATYPE(zelmor::TunnelStatus)

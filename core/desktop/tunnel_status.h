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

  bool operator==(const TunnelStatus&) const = default;

  // "connected", "disconnected (start)": for logs and the command-line tool.
  QString describe() const;
};

}  // namespace zelmor

Q_DECLARE_METATYPE(zelmor::TunnelStatus)

#pragma once

#include "core/platform/tcp_connector.h"

namespace zelmor {

// The connector over a QTcpSocket: the system's name lookup, then the connect; the time-out runs
// on the current clock.
class QtTcpConnector : public TcpConnector {
public:
  QCoro::Task<std::optional<std::chrono::milliseconds>> connect(QString host, quint16 port,
                                                                std::chrono::milliseconds timeout) override;
};

}  // namespace zelmor

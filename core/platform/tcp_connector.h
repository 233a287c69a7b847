#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <optional>

namespace zelmor {

// Opens a TCP connection only to see how long it takes: the time from the start (the name lookup
// included) until the connection stands, on the current clock's monotonic time. The connection is
// closed at once without a byte sent. Event-loop thread only.
class TcpConnector {
public:
  virtual ~TcpConnector() = default;
  // The connect time, or none when the connection failed or did not stand within `timeout` on the
  // current clock.
  virtual QCoro::Task<std::optional<std::chrono::milliseconds>> connect(
      QString host, quint16 port, std::chrono::milliseconds timeout) = 0;
};

}  // namespace zelmor

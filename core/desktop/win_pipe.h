#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "core/runtime/clock.h"

namespace zelmor {

class PipeSocket;

// One open connection to the tunnel service, owned by `TunnelServiceClient`. Event-loop thread
// only; the blocking work runs on workers.
class WinPipe {
public:
  // Connects to the socket at `PipePath::current()` (or `path` when given) off the event loop.
  // No service, a service still busy after one 2-second wait, or a listener that is not the
  // service gives nullptr.
  static QCoro::Task<std::shared_ptr<WinPipe>> open(QString path = {});

  explicit WinPipe(std::shared_ptr<PipeSocket> socket);
  ~WinPipe();
  WinPipe(const WinPipe&) = delete;
  WinPipe& operator=(const WinPipe&) = delete;

  // Sends one request line and returns the answer line (valid UTF-8, without its newline). On a
  // time-out on the current clock, or any failure, the connection is shut down and closed first:
  // the worker still reading wakes up and fails, and nothing it read can reach a later call.
  // Throws `PipeFailure`.
  QCoro::Task<std::string> exchange(std::string line, Clock::Duration timeout);

  // Shuts the connection down the first time; later calls do nothing.
  void close();
  bool isClosed() const { return _closed; }

  static constexpr std::chrono::milliseconds busyWait{2000};

private:
  std::shared_ptr<PipeSocket> _socket;
  bool _closed = false;
};

}  // namespace zelmor

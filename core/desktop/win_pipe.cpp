#include "core/desktop/win_pipe.h"

#include <QByteArrayView>
#include <optional>

#include "core/app_log.h"
#include "core/desktop/pipe_failure.h"
#include "core/desktop/pipe_path.h"
#include "core/desktop/pipe_socket.h"
#include "core/runtime/tasks.h"
#include "core/runtime/worker.h"

namespace zelmor {

namespace {

// The last listener refused, so a squatter seen by every 400 ms poll is logged once.
std::optional<uid_t>& lastRefused() {
  static std::optional<uid_t> uid;
  return uid;
}

}  // namespace

QCoro::Task<std::shared_ptr<WinPipe>> WinPipe::open(QString path) {
  const std::string target = (path.isEmpty() ? PipePath::current() : path).toStdString();
  // A named lambda: GCC 12 destroys a temporary lambda inside a co_await expression twice.
  auto connecting = [target] { return PipeSocket::connect(target, busyWait); };
  PipeSocket::Connection connection = co_await onWorker(std::move(connecting));
  if (connection.outcome == PipeSocket::Outcome::foreignServer) {
    if (lastRefused() != connection.serverUid) {
      lastRefused() = connection.serverUid;
      AppLog::log(QStringLiteral("service"),
                  QStringLiteral("pipe %1 refused: %2")
                      .arg(QString::fromStdString(target), QString::fromStdString(connection.detail)));
    }
    co_return std::shared_ptr<WinPipe>();
  }
  if (connection.outcome != PipeSocket::Outcome::connected) co_return std::shared_ptr<WinPipe>();
  lastRefused().reset();
  co_return std::make_shared<WinPipe>(std::move(connection.socket));
}

WinPipe::WinPipe(std::shared_ptr<PipeSocket> socket) : _socket(std::move(socket)) {}

WinPipe::~WinPipe() {
  close();
}

QCoro::Task<std::string> WinPipe::exchange(std::string line, Clock::Duration timeout) {
  if (_closed) throw PipeFailure("pipe closed");
  if (!line.ends_with('\n')) line += '\n';
  // The worker holds the socket too: when the exchange is abandoned, it closes the descriptor on
  // its way out, never the event loop under a running read.
  auto work = [socket = _socket, line = std::move(line)] {
    std::string answer = socket->exchange(line);
    if (!QByteArrayView(answer).isValidUtf8()) throw PipeFailure("the answer is not UTF-8");
    return answer;
  };
  std::optional<std::string> answer;
  try {
    answer = co_await withTimeout(onWorker(std::move(work)), timeout);
  } catch (...) {
    close();
    throw;
  }
  if (!answer) {
    close();
    throw PipeFailure("no answer within " + std::to_string(timeout.count()) + " ms");
  }
  co_return std::move(*answer);
}

void WinPipe::close() {
  if (_closed) return;
  _closed = true;
  _socket->shutdown();
  _socket.reset();
}

}  // namespace zelmor

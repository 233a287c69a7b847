#include "core/platform/qt_tcp_connector.h"

#include <QTcpSocket>
#include <memory>

#include "core/runtime/clock.h"
#include "core/runtime/completion.h"

namespace zelmor {

namespace {

// The socket goes on the event loop, never inside one of its own signals.
struct DeleteLater {
  void operator()(QTcpSocket* socket) const {
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
  }
};

}  // namespace

QCoro::Task<std::optional<std::chrono::milliseconds>> QtTcpConnector::connect(
    QString host, quint16 port, std::chrono::milliseconds timeout) {
  using Outcome = std::optional<std::chrono::milliseconds>;
  const std::unique_ptr<QTcpSocket, DeleteLater> socket(new QTcpSocket);
  auto done = Completion<Outcome>::make();
  const Clock::Instant started = Clock::current().monotonicNow();
  // The stopwatch stops the moment the connection stands.
  QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                   [done, started] { done->complete(elapsedSince(started)); });
  QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(),
                   [done] { done->complete(std::nullopt); });
  const auto expiry = Clock::current().callAfter(timeout, [done] { done->complete(std::nullopt); });
  socket->connectToHost(host, port);
  co_return co_await wait(done);
}

}  // namespace zelmor

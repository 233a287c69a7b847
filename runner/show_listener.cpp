/*
 * Accepts local connections and matches what each one has sent so far against the fixed request
 * line. A connection stays in `_pending` until `_drop`, which a full line, a mismatch, a
 * disconnect or the deadline can reach; the first one wins and later ones find no entry.
 */
#include "runner/show_listener.h"

#include <QLocalSocket>

#include "runner/show_request.h"

namespace zelmor {

ShowListener::ShowListener(QObject* parent) : QObject(parent) {
  connect(&_server, &QLocalServer::newConnection, this, &ShowListener::_accept);
}

ShowListener::~ShowListener() {
  // Sockets and server are destroyed after this body; cutting the signals here keeps a late
  // disconnect from reaching `_drop`.
  for (auto& [socket, pending] : _pending) {
    socket->disconnect(this);
    pending.deadline.reset();
  }
}

bool ShowListener::listen(const QString& socketPath) {
  QLocalServer::removeServer(socketPath);
  _server.setSocketOptions(QLocalServer::UserAccessOption);
  return _server.listen(socketPath);
}

void ShowListener::_accept() {
  while (QLocalSocket* socket = _server.nextPendingConnection()) {
    socket->setParent(this);
    if (static_cast<int>(_pending.size()) >= maxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    Pending& pending = _pending[socket];
    pending.deadline = Clock::current().callAfter(lineLimit, [this, socket] { _drop(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { _drop(socket); });
    // What arrived with the connection.
    _read(socket);
  }
}

void ShowListener::_read(QLocalSocket* socket) {
  const auto found = _pending.find(socket);
  if (found == _pending.end()) return;
  QByteArray& received = found->second.received;
  // Never more than the line itself is read.
  received += socket->read(ShowRequest::line.size() - received.size());
  // After "sh" at most 3 more bytes are read; "shx" is no prefix and ends the connection, while an
  // empty read keeps waiting.
  if (!ShowRequest::line.startsWith(received)) {
    _drop(socket);
    return;
  }
  if (received == ShowRequest::line) {
    // Dropped before the signal, so a slot never runs with the entry still open.
    _drop(socket);
    emit showRequested();
  }
}

void ShowListener::_drop(QLocalSocket* socket) {
  const auto found = _pending.find(socket);
  if (found == _pending.end()) return;
  // The deadline may be the call running now: let it go after the entry is gone.
  std::unique_ptr<ScheduledCall> deadline = std::move(found->second.deadline);
  _pending.erase(found);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

}  // namespace zelmor

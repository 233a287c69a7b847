/*
 * Sends the line with blocking waits, so no event loop has to run; a failed connect or write ends
 * quietly, and a socket still closing is aborted.
 */
#include "runner/show_request.h"

#include <QLocalSocket>

namespace zelmor {

void ShowRequest::send(const QString& socketPath) {
  QLocalSocket socket;
  socket.connectToServer(socketPath, QIODevice::WriteOnly);
  if (!socket.waitForConnected(static_cast<int>(connectLimit.count()))) return;
  socket.write(line);
  if (!socket.waitForBytesWritten(static_cast<int>(writeLimit.count()))) {
    socket.abort();
    return;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.abort();
}

}  // namespace zelmor

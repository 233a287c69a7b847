#include "core/desktop/tunnel_status_stream.h"

#include <QMetaMethod>

namespace zelmor {

TunnelStatusStream::TunnelStatusStream(std::function<void()> onFirstListener, QObject* parent)
    : QObject(parent), _onFirstListener(std::move(onFirstListener)) {}

int TunnelStatusStream::listenerCount() const {
  return receivers(SIGNAL(status(zelmor::TunnelStatus)));
}

void TunnelStatusStream::connectNotify(const QMetaMethod& signal) {
  // Called after the connection is in place, so a count of one is the listener just added.
  if (signal == QMetaMethod::fromSignal(&TunnelStatusStream::status) && listenerCount() == 1 &&
      _onFirstListener)
    _onFirstListener();
}

}  // namespace zelmor

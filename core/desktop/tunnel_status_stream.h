#pragma once

#include <QObject>
#include <functional>

#include "core/desktop/tunnel_status.h"

namespace zelmor {

// A broadcast stream of tunnel statuses: each status reaches the listeners connected when it is
// sent and is not kept for later ones. When the stream gains a listener while it had none, it
// calls its first-listener hook.
class TunnelStatusStream : public QObject {
  Q_OBJECT

public:
  explicit TunnelStatusStream(std::function<void()> onFirstListener, QObject* parent = nullptr);

  int listenerCount() const;

signals:
  void status(const zelmor::TunnelStatus& status);

protected:
  void connectNotify(const QMetaMethod& signal) override;

private:
  std::function<void()> _onFirstListener;
};

}  // namespace zelmor

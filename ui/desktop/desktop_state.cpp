#include "ui/desktop/desktop_state.h"

#include "core/vpn/connection_controller.h"

namespace zelmor {

bool tunnelUp(const ConnectionController& controller) {
  return controller.status().state == TunnelState::connected && !controller.busy();
}

ServerPtr shownServer(const ConnectionController& controller) {
  if (controller.busy() || controller.status().state == TunnelState::connected)
    return controller.activeServer();
  if (controller.selected()) return controller.selected();
  return controller.suggested();
}

QString formatSession(std::chrono::seconds duration) {
  const qint64 total = std::max<qint64>(0, duration.count());
  const auto twoDigits = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
  return twoDigits(total / 3600) + u':' + twoDigits(total / 60 % 60) + u':' + twoDigits(total % 60);
}

}  // namespace zelmor

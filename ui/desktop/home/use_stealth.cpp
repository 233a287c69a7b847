/*
 * Stores the mode before the notification and the connection, so both run with it already set. The
 * controller must outlive both waits.
 */
#include "ui/desktop/home/use_stealth.h"

#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"

namespace zelmor {

QCoro::Task<> useStealth(ConnectionController& controller) {
  ProtocolSettings::setMode(ConnectionMode::stealth);
  controller.clearLastFailure();
  co_await controller.protocolsChanged();
  co_await controller.connect(nullptr, QStringLiteral("blocked_card"));
}

}  // namespace zelmor

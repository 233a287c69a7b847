/*
 * Works out two display strings from the connection's present state, asking the controller and the
 * address lookups afresh on each call and storing nothing.
 */
#include "ui/desktop/connection_texts.h"

#include "core/config/region.h"
#include "core/vpn/connection_controller.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/live_exit.h"

namespace zelmor {

namespace {

QString protocolName(Transport transport) {
  switch (transport) {
    case Transport::vless:
      return QStringLiteral("VLESS Reality");
    case Transport::hysteria2:
      return QStringLiteral("Hysteria 2");
    case Transport::awg:
      return QStringLiteral("AmneziaWG");
  }
  return {};
}

}  // namespace

QString homeExitIp(const ConnectionController& controller) {
  // Both conditions are needed: a tunnel that is up without a shown server falls through to the
  // device's own address.
  if (tunnelUp(controller) && shownServer(controller)) {
    const auto& exit = LiveExit::info();
    return exit ? exit->ip : QStringLiteral("…");
  }
  const auto home = Region::homeInfo();
  return home ? home->ip : QStringLiteral("—");
}

QString sessionModeLabel(const ConnectionController& controller) {
  // A transport in use wins over the chosen mode, so an automatic choice is shown as what it
  // became.
  if (const auto transport = controller.activeTransport())
    return transportLabel(*transport) + QStringLiteral(" (") + protocolName(*transport) + u')';
  return connection_mode::title(controller.mode());
}

}  // namespace zelmor

/*
 * Pure functions that reduce the controller and the stored settings to what the home page shows.
 * `heroStateOf` is the base: `chipModeOf` asks it before trusting the active transport. Nothing is
 * cached, so callers must ask again after a change.
 */
#include "ui/desktop/home/home_state.h"

#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_state.h"
#include "ui/palette.h"

namespace zelmor {

HeroState heroStateOf(const ConnectionController& controller) {
  if (controller.busy()) return HeroState::connecting;
  switch (controller.status().state) {
    case TunnelState::connecting:
      return HeroState::connecting;
    case TunnelState::connected:
      return HeroState::connected;
    case TunnelState::disconnecting:
      return HeroState::disconnecting;
    case TunnelState::disconnected:
      break;
  }
  // Reached only when idle and disconnected, so an old failure can't hide a running tunnel.
  return controller.lastFailure() ? HeroState::failed : HeroState::disconnected;
}

ConnectionMode chipModeOf(const ConnectionController& controller) {
  const auto transport = controller.activeTransport();
  // With automatic chosen, a tunnel over hysteria2 gives turbo; while still connecting it gives
  // the controller's mode.
  if (heroStateOf(controller) == HeroState::connected && transport) {
    switch (*transport) {
      case Transport::vless:
        return ConnectionMode::stealth;
      case Transport::hysteria2:
        return ConnectionMode::turbo;
      case Transport::awg:
        return ConnectionMode::ghost;
    }
  }
  return controller.mode();
}

QString modeCaptionOf(const ConnectionController& controller) {
  // This is the stored choice, which may differ from the mode in effect.
  const ConnectionMode chosen = ProtocolSettings::mode();
  if (chosen != ConnectionMode::automatic) return connection_mode::tagline(chosen);
  const auto transport = controller.activeTransport();
  if (tunnelUp(controller) && transport) return L10n::desktopHomeAutoPicked(transportLabel(*transport));
  return L10n::desktopHomeAutoWillPick();
}

QColor statusGreen() {
  return Palette::pick(0xFF21BF5C, 0xFF2FD673);
}

}  // namespace zelmor

/*
 * Converts tunnel states to their text names and back; the reverse lookup compares against the
 * names the switch gives, so the two directions cannot drift apart.
 */
#include "core/desktop/tunnel_state.h"

#include <array>

namespace zelmor {

namespace {

// A state left out of this list would still have a name but would read back as disconnected, so
// extend it together with the switch.
constexpr std::array<TunnelState, 4> allStates{TunnelState::disconnected, TunnelState::connecting,
                                               TunnelState::connected, TunnelState::disconnecting};

}  // namespace

QString tunnelStateName(TunnelState state) {
  switch (state) {
    case TunnelState::disconnected:
      return QStringLiteral("disconnected");
    case TunnelState::connecting:
      return QStringLiteral("connecting");
    case TunnelState::connected:
      return QStringLiteral("connected");
    case TunnelState::disconnecting:
      return QStringLiteral("disconnecting");
  }
  return QStringLiteral("disconnected");
}

TunnelState tunnelStateFromName(const QString& name) {
  for (const TunnelState state : allStates)
    if (tunnelStateName(state) == name) return state;
  return TunnelState::disconnected;
}

}  // namespace zelmor

#pragma once

#include <QString>

namespace zelmor {

// The tunnel service's state, in the service's order.
enum class TunnelState { disconnected, connecting, connected, disconnecting };

// The service's name of a state ("connected").
QString tunnelStateName(TunnelState state);
// Reads a state by name; a text that names no state reads as disconnected.
TunnelState tunnelStateFromName(const QString& name);

}  // namespace zelmor

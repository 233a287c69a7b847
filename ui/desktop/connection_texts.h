#pragma once

#include <QString>

namespace zelmor {

class ConnectionController;

// The IP address the views show: the tunnel's exit while it is up with a shown server ("…" until
// the lookup answered), else the device's own address from the last sync ("—" without one).
QString homeExitIp(const ConnectionController& controller);

// The mode in use: the transport's label and protocol, "Turbo (Hysteria 2)", while one is in use,
// else the title of the controller's mode.
QString sessionModeLabel(const ConnectionController& controller);

}  // namespace zelmor

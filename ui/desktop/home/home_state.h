#pragma once

#include <QColor>
#include <QString>

#include "core/vpn/connection_mode.h"
#include "ui/widgets/hero_state.h"

namespace zelmor {

class ConnectionController;

// The connection reduced to one look, shared by the session column and the main button: a busy run
// is connecting whatever the last status says; a disconnect after a failed run is failed.
HeroState heroStateOf(const ConnectionController& controller);

// The mode the status chip names: while connected over a transport, the mode that transport stands
// for; else the controller's mode.
ConnectionMode chipModeOf(const ConnectionController& controller);

// The mode panel's caption for the chosen mode.
QString modeCaptionOf(const ConnectionController& controller);

// The green of a protected connection (no palette role has it).
QColor statusGreen();

}  // namespace zelmor

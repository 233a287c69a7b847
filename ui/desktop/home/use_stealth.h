#pragma once

#include <qcoro/qcorotask.h>

namespace zelmor {

class ConnectionController;

// The blocked-network card's offer: stores the stealth mode, forgets the failure, lets the views
// see the new mode, then connects with the source "blocked_card".
QCoro::Task<> useStealth(ConnectionController& controller);

}  // namespace zelmor

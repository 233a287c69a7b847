#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>
#include <optional>

#include "core/servers/server.h"
#include "core/servers/server_choice.h"
#include "core/servers/server_picks.h"

namespace zelmor {

class ConnectionController;

// What the desktop views share about choosing a server: the measured latency, the picks over the
// current list, the choice in force, and the two ways of choosing (a city, the fastest).

// The server's latest measured latency; none when it was not measured or did not answer.
std::optional<std::chrono::milliseconds> pingOf(const Server& server);

// The picks over the current server list with the measured latencies and the recently failed
// hosts; the views hold no location.
ServerPicks picksFor(const ConnectionController& controller);

// The choice in force for the first present of: the selected exit, the server in use (while a run
// is busy or the tunnel is connected), the suggested server.
ServerChoice currentChoice(const ConnectionController& controller);

// Stores the city of the server as the choice, then makes it the selected exit and connects.
QCoro::Task<> chooseCity(ConnectionController& controller, ServerPtr server);

// With a fastest pick among the measured servers: stores the fastest choice, holds the pick's
// city and connects to it. Without one nothing happens.
QCoro::Task<> chooseFastest(ConnectionController& controller);

}  // namespace zelmor

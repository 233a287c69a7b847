#pragma once

#include <QString>
#include <chrono>

#include "core/servers/server.h"

namespace zelmor {

class ConnectionController;

// The tunnel counts as up, on every desktop view, when the last status is connected and no run
// is busy.
bool tunnelUp(const ConnectionController& controller);

// The server a view shows for the connection: the running or connected one, else the selected
// exit, else the suggested one; none when there is none of them.
ServerPtr shownServer(const ConnectionController& controller);

// A duration as "HH:MM:SS"; hours are not limited ("100:00:00").
QString formatSession(std::chrono::seconds duration);

}  // namespace zelmor

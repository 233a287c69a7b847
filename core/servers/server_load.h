#pragma once

#include <QString>
#include <optional>

#include "core/servers/server.h"

namespace zelmor {

// How busy a server is, in this order. `of` gives only the first three: views show `down` for a
// server that does not answer, and `closed` has a caption of its own.
enum class ServerLoad { free, medium, crowded, down, closed };

namespace server_load {

QString name(ServerLoad load);
// Free below 50, crowded above 79, medium in between; none when the server gives no load.
std::optional<ServerLoad> of(const Server& server);
// The load as a fraction of 100; none when the server gives no load.
std::optional<double> fractionOf(const Server& server);

}  // namespace server_load

}  // namespace zelmor

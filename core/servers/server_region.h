#pragma once

#include <QString>

#include "core/servers/server.h"

namespace zelmor {

// The part of the world a server is in; server lists group by it in this order.
enum class ServerRegion { americas, europe, asiaPacific, other };

namespace server_region {

QString name(ServerRegion region);
// By the server's city when it is one of the main hubs, else by its country code.
ServerRegion of(const Server& server);

}  // namespace server_region

}  // namespace zelmor

#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/servers/server.h"
#include "core/vpn/connection_mode.h"

namespace zelmor {

class ConnectionController;

// What the servers page shows of the catalogue: which servers a filter admits, in which order,
// and which server its details describe. Every function reads the stores afresh.
enum class ServerFilter { all, favorites, europe, americas, asiaPacific };
enum class ServerSort { ping, load };

inline constexpr ServerFilter allServerFilters[] = {ServerFilter::all, ServerFilter::favorites,
                                                    ServerFilter::europe, ServerFilter::americas,
                                                    ServerFilter::asiaPacific};

namespace server_rows {

QString filterTitle(ServerFilter filter);
QString sortTitle(ServerSort sort);
bool admits(ServerFilter filter, const Server& server);
// The number of catalogue servers the filter admits.
int count(ServerFilter filter);
// The admitted servers in catalogue order, then stably sorted ascending: by ping with an
// unmeasured server as 9999 ms, or by load with a server without one as full (100).
std::vector<ServerPtr> rows(ServerFilter filter, ServerSort sort);
// The server the details describe: the catalogue's first server of the selected location, the
// server in use while a run is busy or the tunnel is connected, the selected exit, the
// suggested server, the first row; none when there is none of them.
ServerPtr inspected(const std::optional<QString>& selected, const ConnectionController& controller,
                    const std::vector<ServerPtr>& rows);
// The tunnel is connected, no run is busy and the server in use is of the server's location.
bool connectedNow(const ConnectionController& controller, const Server& server);
// The modes the server's endpoints allow: turbo (Hysteria 2), stealth (VLESS), ghost (AmneziaWG).
std::vector<ConnectionMode> modesOf(const Server& server);

}  // namespace server_rows

}  // namespace zelmor

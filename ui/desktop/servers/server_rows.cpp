/*
 * Answers the servers page's questions from the catalogue, the shortlist and the connection
 * controller, without keeping any state between calls. admits() is the one test of a filter,
 * shared by count() and rows(), so over the same catalogue a filter's number equals the length of
 * its list.
 */
#include "ui/desktop/servers/server_rows.h"

#include <algorithm>

#include "core/servers/server_catalog.h"
#include "core/servers/server_region.h"
#include "core/servers/server_shortlist.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/server_actions.h"

namespace zelmor::server_rows {

namespace {

constexpr qint64 unmeasuredPing = 9999;
constexpr int fullLoad = 100;

// Gives an unmeasured server a large key, so it sorts behind those measured below 9999 ms.
qint64 pingKey(const Server& server) {
  const auto ping = pingOf(server);
  return ping ? ping->count() : unmeasuredPing;
}

int loadKey(const Server& server) {
  return server.load.value_or(fullLoad);
}

}  // namespace

QString filterTitle(ServerFilter filter) {
  switch (filter) {
    case ServerFilter::all:
      return L10n::desktopServersAll();
    case ServerFilter::favorites:
      return L10n::desktopServersFavorites();
    case ServerFilter::europe:
      return L10n::serversRegionEurope();
    case ServerFilter::americas:
      return L10n::serversRegionAmericas();
    case ServerFilter::asiaPacific:
      return L10n::serversRegionAsiaPacific();
  }
  return {};
}

QString sortTitle(ServerSort sort) {
  return sort == ServerSort::ping ? L10n::desktopServersByPing() : L10n::desktopServersByLoad();
}

bool admits(ServerFilter filter, const Server& server) {
  switch (filter) {
    case ServerFilter::all:
      return true;
    case ServerFilter::favorites:
      return ServerShortlist::isFavorite(server);
    case ServerFilter::europe:
      return server_region::of(server) == ServerRegion::europe;
    case ServerFilter::americas:
      return server_region::of(server) == ServerRegion::americas;
    case ServerFilter::asiaPacific:
      return server_region::of(server) == ServerRegion::asiaPacific;
  }
  return false;
}

int count(ServerFilter filter) {
  // Held in a local so that begin() and end() come from the same list.
  const std::vector<ServerPtr> servers = ServerCatalog::servers();
  return static_cast<int>(std::count_if(servers.begin(), servers.end(),
                                        [filter](const ServerPtr& s) { return admits(filter, *s); }));
}

std::vector<ServerPtr> rows(ServerFilter filter, ServerSort sort) {
  std::vector<ServerPtr> list;
  for (const ServerPtr& server : ServerCatalog::servers())
    if (admits(filter, *server)) list.push_back(server);
  // Stable sorting leaves ties in catalogue order: pings of 40, none, 25 and 40 come out as 25,
  // the first 40, the second 40, then none.
  if (sort == ServerSort::ping)
    std::stable_sort(list.begin(), list.end(),
                     [](const ServerPtr& a, const ServerPtr& b) { return pingKey(*a) < pingKey(*b); });
  else
    std::stable_sort(list.begin(), list.end(),
                     [](const ServerPtr& a, const ServerPtr& b) { return loadKey(*a) < loadKey(*b); });
  return list;
}

// Goes from the most explicit choice to the weakest. A selected location that has left the
// catalogue is no error and falls through to the next step. Only the last step looks at `rows`, so
// the result may be a server that the current filter hides. Callers must expect null.
ServerPtr inspected(const std::optional<QString>& selected, const ConnectionController& controller,
                    const std::vector<ServerPtr>& rows) {
  if (selected)
    for (const ServerPtr& server : ServerCatalog::servers())
      if (server->location == *selected) return server;
  // A run can be busy before the tunnel is connected, so either condition is enough, but a null
  // active server still falls through.
  if ((controller.busy() || controller.status().state == TunnelState::connected) && controller.activeServer())
    return controller.activeServer();
  if (controller.selected()) return controller.selected();
  if (controller.suggested()) return controller.suggested();
  return rows.empty() ? nullptr : rows.front();
}

// Compares locations and not pointers, so another Server object for the same location counts as
// well. The null test has to come before the dereference.
bool connectedNow(const ConnectionController& controller, const Server& server) {
  return controller.status().state == TunnelState::connected && !controller.busy() &&
         controller.activeServer() && controller.activeServer()->location == server.location;
}

std::vector<ConnectionMode> modesOf(const Server& server) {
  // The order is fixed as turbo, stealth, ghost, the same as in the context menu; a server with
  // none of the endpoints gives an empty list.
  std::vector<ConnectionMode> modes;
  if (server.hysteria2) modes.push_back(ConnectionMode::turbo);
  if (server.vless) modes.push_back(ConnectionMode::stealth);
  if (server.awg) modes.push_back(ConnectionMode::ghost);
  return modes;
}

}  // namespace zelmor::server_rows

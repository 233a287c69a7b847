/*
 * Builds the short server list from the connection's current choice and the catalogue. One local
 * helper receives the candidates in order of importance and applies the row cap and the rule of
 * one row per location. The order of the calls therefore decides which role a city gets: a
 * favourite that is also the selected server appears as selected.
 */
#include "ui/desktop/home/quick_servers.h"

#include <QSet>

#include "core/servers/server_catalog.h"
#include "core/servers/server_shortlist.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/server_actions.h"

namespace zelmor {

std::vector<QuickRow> quickServers(const ConnectionController& controller) {
  std::vector<QuickRow> rows;
  QSet<QString> seen;
  const ServerChoice choice = currentChoice(controller);
  const ServerPicks picks = picksFor(controller);
  // Null servers are dropped here, so the callers pass on what they find without checking.
  const auto add = [&](const ServerPtr& server, QuickKind kind, std::optional<ServerChoice> picked = {}) {
    if (!server || rows.size() >= maxQuickRows) return;
    // The fastest row neither checks nor records its city.
    if (kind != QuickKind::fastest) {
      if (seen.contains(server->location)) return;
      seen.insert(server->location);
    }
    rows.push_back(QuickRow{server, kind, std::move(picked)});
  };

  add(shownServer(controller), QuickKind::selected, choice);
  if (!choice.isFastest()) {
    ServerPtr fastest = picks.fastestPick();
    if (!fastest) fastest = picks.fastest();
    add(fastest, QuickKind::fastest);
  }
  const std::vector<ServerPtr> servers = ServerCatalog::servers();
  const QStringList& favorites = ServerShortlist::favorites();
  for (const ServerPtr& server : ServerShortlist::yours(servers))
    add(server, favorites.contains(server->location) ? QuickKind::favorite : QuickKind::recent);
  // The whole catalogue can be offered, since listed cities are skipped: with selected, fastest
  // and two favourites in place, two cities still fit.
  for (const ServerPtr& server : servers)
    add(server, QuickKind::city);
  return rows;
}

QuickKind displayedKind(const QuickRow& row) {
  if (row.kind == QuickKind::selected && row.picked && row.picked->isFastest()) return QuickKind::fastest;
  return row.kind;
}

}  // namespace zelmor

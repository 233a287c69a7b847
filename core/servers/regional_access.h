#pragma once

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/runtime/change_counter.h"
#include "core/servers/server.h"

namespace zelmor {

// Reachability of the servers in countries that block common VPN traffic: the hosts found
// unreachable there ("region.unreachableHosts"), renewed by probing the VLESS servers, and the
// preferred order of hub cities for the device's country. Static members over one hidden
// instance; event-loop thread only.
class RegionalAccess {
public:
  // Takes the preference store; `ServerCatalog::load` hands it over. Before that the unreachable
  // hosts read as empty and writes are dropped.
  static void load();

  // The preferred city order for the device's country.
  static QStringList hubs();
  // The hosts that did not answer the last probe in a restricted region.
  static QSet<QString> unreachableHosts();
  // Recomputes the reachability state for the current servers. In a restricted region it starts
  // a probe of the VLESS servers (unless `skipProbe`) without waiting for it and raises `changed`;
  // elsewhere it empties the stored list.
  static void update(const std::vector<ServerPtr>& servers, bool skipProbe);
  // Raised after every update in a restricted region and after every probe that reached a server.
  static ChangeCounter& changed();

  // Probes the candidates together and stores those that gave no latency, when any gave one.
  static QCoro::Task<> _probe(std::vector<ServerPtr> candidates);
  // Whether a probe started by `update` is still running.
  static bool isProbing();

  static void resetForTesting();
};

}  // namespace zelmor

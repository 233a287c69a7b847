/*
 * Chooses a server by measured latency: `fastest` takes the plain minimum, while `fastestPick`
 * narrows the candidates by recent failures, then adjusts the minimum for load and for the held
 * city.
 */
#include "core/servers/server_picks.h"

#include "core/servers/server_load.h"

namespace zelmor {

ServerPtr ServerPicks::lowest(const std::vector<ServerPtr>& list) const {
  ServerPtr best;
  Latency bestLatency;
  for (const ServerPtr& server : list) {
    const Latency latency = pingOf(*server);
    if (!latency) continue;
    if (!best || *latency < *bestLatency) {
      best = server;
      bestLatency = latency;
    }
  }
  return best;
}

ServerPtr ServerPicks::fastest() const {
  if (!pingOf) return nullptr;
  return lowest(servers);
}

// Each server in `pool` had a latency when filtered, and later steps dereference `pingOf` without
// a test, so it must answer consistently during one call.
ServerPtr ServerPicks::fastestPick() const {
  if (!pingOf) return nullptr;
  std::vector<ServerPtr> pinged;
  for (const ServerPtr& server : servers)
    if (pingOf(*server)) pinged.push_back(server);
  std::vector<ServerPtr> pool;
  for (const ServerPtr& server : pinged)
    if (!recentlyFailed.contains(server->hostname)) pool.push_back(server);
  if (pool.empty()) pool = std::move(pinged);

  ServerPtr best = lowest(pool);
  if (!best) return nullptr;
  // With a crowded best at 20 ms the reach is 50 ms: a free server at 50 ms replaces it, one at 51
  // ms does not.
  if (server_load::of(*best) == ServerLoad::crowded) {
    // The reach stays measured from the crowded server's latency.
    const std::chrono::milliseconds reach = *pingOf(*best) + crowdedSlack;
    std::vector<ServerPtr> lighter;
    for (const ServerPtr& server : pool)
      if (server_load::of(*server) == ServerLoad::free && *pingOf(*server) <= reach)
        lighter.push_back(server);
    if (const ServerPtr free = lowest(lighter)) best = free;
  }

  if (!heldLocation || best->location == *heldLocation) return best;
  ServerPtr held;
  for (const ServerPtr& server : pool)
    if (server->location == *heldLocation) {
      held = server;
      break;
    }
  // With the held city at 100 ms, a best of 70 ms wins (700 is not above 700) and one of 71 ms
  // loses.
  if (!held) return best;
  // Another city wins only at no more than 70 % of the held one's latency; whole milliseconds
  // compared as tenths keep that exact.
  return pingOf(*best)->count() * 10 > pingOf(*held)->count() * 7 ? held : best;
}

}  // namespace zelmor

#pragma once

#include <vector>

#include "service/common/ip_address.h"
#include "service/common/ip_prefix.h"
#include "service/platform/net_stack.h"

namespace brenvik {

// The host routes to VPN servers that the service has pinned and not yet removed, kept in
// "pinned-routes.json" of its data folder. A run that ends without taking its tunnel down (killed,
// crashed) leaves them in the route table and in this record; the next run removes them at start.
// Safe from any thread.
class PinnedRecord {
public:
  struct Route {
    Luid luid = 0;
    IpPrefix destination;
    IpAddress gateway;
    bool operator==(const Route&) const = default;
  };

  // Noted before the route is added, so a crash right after the add still finds it recorded.
  static void add(const Route& route);
  // Forgotten once the route is gone from the table (or was never added).
  static void remove(const Route& route);
  // What the record holds; an unreadable record holds nothing.
  static std::vector<Route> routes();

  // For the start of the service, before anything is pinned: deletes every recorded route that the
  // table still holds with the same interface, destination and gateway, and gives how many it
  // deleted. A route that differs is someone else's and stays; one that cannot be deleted stays
  // recorded for the next start.
  static int removeLeftovers(NetStack& stack);

private:
  static std::vector<Route> load();
  static void store(const std::vector<Route>& routes);
};

}  // namespace brenvik

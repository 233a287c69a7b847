#pragma once

#include <optional>
#include <string>

#include "service/common/ip_address.h"
#include "service/common/result.h"
#include "service/platform/net_stack.h"

namespace brenvik {

// The way to the internet outside the tunnel: a physical interface and its IPv4 gateway.
struct InternetPath {
  Luid luid = 0;
  IpAddress gateway;
};

// The default route of one family with the least cost (route metric plus the interface's metric of
// that family; the first in the table on a tie) that is not on the "Zelmor" adapter, has a real
// gateway and lies on an interface that is up; none when there is no such route. A route table that
// cannot be read gives its own error.
Result<std::optional<InternetPath>> bestDefaultRoute(NetStack& stack, Family family);

// The IPv4 default route of least cost (route metric plus the interface's IPv4 metric; the first
// in the table on a tie) that is not on the "Zelmor" adapter, has a real gateway and lies on an
// interface that is up. "no internet connection" when there is none; a route table that cannot be
// read gives its own error.
Result<InternetPath> defaultPhysical(NetStack& stack);

// "<luid hex>/<gateway>" of the current internet path, or "none"; the watchdog compares these.
std::string pathKey(NetStack& stack);

}  // namespace brenvik

#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/platform/net_stack.h"
#include "service/platform/sim/process_identity.h"

namespace brenvik::sim {

// The server a tunnel adapter's engine dials ("address:port", "[v6]:port" for IPv6), and whether
// the simulated world lets it answer; traffic through the adapter goes nowhere when it does not.
struct SimServer {
  std::string address;
  bool answers = true;
  bool operator==(const SimServer&) const = default;
};

// One interface of the simulated machine with everything that hangs on it.
struct SimInterface {
  InterfaceRow row;
  std::optional<ProcessIdentity> owner;  // the process that made it; it goes when that process goes
  std::optional<IpInterfaceRow> ipv4;
  std::optional<IpInterfaceRow> ipv6;
  std::vector<IpPrefix> addresses;
  std::vector<IpAddress> dns;
  std::vector<std::string> searchDomains;
  std::optional<SimServer> server;  // set by a tunnel engine on its adapter
};

// The whole simulated network, as kept in the state file.
struct SimNetworkState {
  std::uint32_t nextIndex = 1;
  std::map<std::uint32_t, std::uint32_t> nextLuidIndex;  // per interface type
  std::vector<SimInterface> interfaces;
  std::vector<RouteRow> routes;

  SimInterface* find(Luid luid);
  // Gives a new interface its index and LUID (type in the top 16 bits, a per-type index at bit 24).
  void allocate(InterfaceRow& row);
  // Drops interfaces whose owner has gone, with their routes; true when anything went.
  bool pruneOrphans();

  nlohmann::json toJson() const;
  static Result<SimNetworkState> fromJson(const nlohmann::json& value);

  // A loopback interface and one physical Ethernet interface (192.168.1.10/24, gateway
  // 192.168.1.1, which is also its DNS server) with its default route.
  static SimNetworkState seed();
};

}  // namespace brenvik::sim

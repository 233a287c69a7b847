#pragma once

#include <functional>
#include <string>

#include "service/platform/net_stack.h"
#include "service/platform/sim/sim_faults.h"
#include "service/platform/sim/sim_network_state.h"

namespace brenvik::sim {

// The simulated machine's network: one JSON state file in the machine's folder, read and written
// under an advisory lock by every process that uses it (the service, its worker, tests), so all of
// them see one network. A missing state file starts as "seed.json" of the folder when there is one,
// else as SimNetworkState::seed(). An interface made by a process disappears, with its routes, once
// that process is gone; this is checked on every call. Calls fail on demand through "faults.json".
class SimNetwork final : public NetStack {
public:
  // The folder is `dir`, or when that is empty the folder that defaultDir() names at each call.
  explicit SimNetwork(std::string dir = {});

  // $ZELMOR_SIM_DIR; else /run/zelmor/sim for root, else $XDG_RUNTIME_DIR/zelmor/sim.
  static std::string defaultDir();
  std::string dir() const;

  Result<std::vector<InterfaceRow>> interfaces() override;
  Result<InterfaceRow> interfaceRow(Luid luid) override;
  Result<std::vector<UnicastAddress>> unicastAddresses(std::optional<Family> family) override;
  Result<IpInterfaceRow> ipInterface(Luid luid, Family family) override;
  Status setIpInterface(const IpInterfaceRow& row) override;
  Result<std::vector<RouteRow>> routes(Family family) override;
  Status addRoute(const RouteRow& route) override;
  Status deleteRoute(Luid luid, const IpPrefix& destination, std::optional<IpAddress> nextHop) override;
  Status setAddresses(Luid luid, Family family, const std::vector<IpPrefix>& addresses) override;
  Status setRoutes(Luid luid, Family family, const std::vector<RouteRow>& routes) override;
  Result<std::vector<IpAddress>> dnsServers(Luid luid) override;
  Status setDnsServers(Luid luid, Family family, const std::vector<IpAddress>& servers,
                       const std::vector<std::string>& searchDomains) override;

  // The machine's own operations, for the simulated driver and engines and for tests.

  // Adds an interface as given; its index and LUID are assigned. Owned by this process when
  // `ownedByThisProcess`, else it stays until removed.
  Result<InterfaceRow> addInterface(SimInterface entry, bool ownedByThisProcess);
  // A virtual adapter of this process: up, with IPv4 and IPv6 settings of the given MTU.
  Result<InterfaceRow> createAdapter(const std::string& alias, const std::string& description,
                                     std::uint32_t mtu);
  Status removeInterface(Luid luid);
  // Removes every interface named `alias` that no process holds; gives how many.
  Result<int> removeUnheldInterfaces(const std::string& alias);
  Status setOperStatus(Luid luid, std::uint32_t status);
  // Counts traffic through an interface.
  Status addTraffic(Luid luid, std::uint64_t received, std::uint64_t sent);
  Status removeIpInterface(Luid luid, Family family);
  // Records on an adapter the server its engine dials.
  Status setServer(Luid luid, const SimServer& server);

  Status addFault(const SimFault& fault);
  Status clearFaults();

  Result<SimNetworkState> state();
  Status replaceState(const SimNetworkState& state);

private:
  // Runs `body` on the state under the machine's lock, unless a fault answers the call first
  // (matched on the operation, the family, and the alias of the interface `luid` or `alias`).
  // `body` sets `modified` when the state must be written back.
  Status run(const std::string& op, std::optional<Family> family, std::optional<Luid> luid,
             const std::function<Status(SimNetworkState&, bool& modified)>& body,
             std::optional<std::string> alias = std::nullopt);

  std::string _dir;
};

}  // namespace brenvik::sim

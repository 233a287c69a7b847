#pragma once

#include <string>
#include <vector>

#include "service/platform/sim/sim_network.h"
#include "tests/service/service_test_env.h"

namespace brenvik::testing {

// A test's own simulated machine, with helpers to script its network.
class SimNetworkFixture : public ServiceTestEnv {
protected:
  // An interface without owner; without IPv4 and IPv6 settings when `metric4` is absent.
  Luid addInterface(const std::string& alias, const std::string& description,
                    std::uint32_t type = kIfTypeEthernet, std::uint32_t status = kOperStatusUp,
                    bool hardware = false, std::uint64_t speed = 1'000'000'000, std::uint32_t mtu = 1500,
                    std::optional<std::uint32_t> metric4 = 25, const std::vector<std::string>& addresses = {},
                    const std::vector<std::string>& dns = {});
  Luid ethernet();
  // The adapter "Zelmor" as a tunnel leaves it: 10.8.0.2/32 and fd00::2/128, metric 0, default
  // routes of both families, the default DNS pair.
  Luid addTunnelAdapter();
  void addRoute(Luid luid, const std::string& destination, const std::string& nextHop, std::uint32_t metric);
  void deleteRoute(Luid luid, const std::string& destination);
  void addFault(const std::string& op, const std::string& error, std::optional<Family> family = std::nullopt,
                std::optional<std::string> alias = std::nullopt);

  sim::SimNetwork network;
};

}  // namespace brenvik::testing

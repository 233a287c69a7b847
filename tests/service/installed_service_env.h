#pragma once

#include <cstdint>
#include <string>

#include "service/platform/service_manager.h"
#include "service/platform/sim/sim_service_manager.h"
#include "tests/service/service_test_env.h"

namespace brenvik::testing {

// A machine of the test's own for the service as its manager runs it: the pipe in the test's folder,
// the pipe group one that exists (so installing changes nothing in the machine's accounts), and a
// service still running at the end stopped through the manager.
class InstalledServiceEnv : public ServiceTestEnv {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string pipe() const { return root() + "/ZelmorTunnel"; }
  Result<ServiceStatus> control(ServiceControl control, std::uint32_t eventType = 0);
  // The id of the service's process while it runs, else 0.
  int runningPid();

  sim::SimServiceManager manager;
};

}  // namespace brenvik::testing

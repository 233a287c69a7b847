/*
 * Sets up a folder and environment for a service run through the simulated manager and takes them
 * down in reverse: the service is stopped first, while its variables and folder still exist.
 */
#include "tests/service/installed_service_env.h"

#include <cstdlib>
#include <filesystem>

namespace brenvik::testing {

void InstalledServiceEnv::SetUp() {
  ServiceTestEnv::SetUp();
  std::filesystem::create_directories(simDir());
  setenv("ZELMOR_PIPE", pipe().c_str(), 1);
  setenv("ZELMOR_PIPE_GROUP", "root", 1);
}

void InstalledServiceEnv::TearDown() {
  // A failed query, as after an uninstall, skips the stop.
  if (auto status = manager.query("ZelmorTunnel"); status && status.value().state != ServiceState::Stopped) {
    // An interrogation is taken once the service serves; a stop before that would be refused.
    (void)control(ServiceControl::Interrogate);
    if (control(ServiceControl::Stop)) (void)manager.waitUntilEnded("ZelmorTunnel");
  }
  unsetenv("ZELMOR_PIPE");
  unsetenv("ZELMOR_PIPE_GROUP");
  ServiceTestEnv::TearDown();
}

Result<ServiceStatus> InstalledServiceEnv::control(ServiceControl control, std::uint32_t eventType) {
  return manager.control("ZelmorTunnel", {static_cast<std::uint32_t>(control), eventType});
}

int InstalledServiceEnv::runningPid() {
  const auto status = manager.query("ZelmorTunnel");
  // A start or stop still pending gives 0 as well, and so does a failed query.
  return status && status.value().state == ServiceState::Running ? status.value().processId : 0;
}

}  // namespace brenvik::testing

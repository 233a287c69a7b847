#pragma once

#include <chrono>
#include <string>

#include "service/platform/service_manager.h"

namespace brenvik::sim {

// The simulated machine's service manager: a registry of services kept in "services.json" of the
// machine's folder under an advisory lock, so installers, services and tests share it. start()
// runs the service's command line as a process of its own (not a child of the caller) with the
// service's identity and the dispatcher's channel in its environment, and returns once the
// service's dispatcher is listening. Control requests reach the service over a Unix socket in the
// folder; the answer is the service's status once the service has taken the request. A service
// whose process has gone reads as stopped; when it went without reporting that it stopped, its
// recovery actions start it again (see ServiceSupervisor). Elevation means root.
class SimServiceManager final : public ServiceManager {
public:
  // The machine's folder is `dir`, or SimNetwork::defaultDir() when empty.
  explicit SimServiceManager(std::string dir = {});

  Status connect() override;
  Status create(const ServiceConfig& config) override;
  Result<ServiceConfig> config(const std::string& name) override;
  Status remove(const std::string& name) override;
  Status setRecovery(const std::string& name, const std::vector<RecoveryAction>& actions,
                     std::uint32_t resetPeriodSeconds) override;
  Status registerEventSource(const EventSource& source) override;
  Status removeEventSource(const std::string& name) override;
  Status start(const std::string& name) override;
  Result<ServiceStatus> control(const std::string& name, const ControlRequest& request) override;
  Result<ServiceStatus> query(const std::string& name) override;

  // For tools and tests: the recovery settings and event-log source as stored, a wait (on the
  // process itself, not on time) until the service's process has ended, and one (on the registry's
  // changes) until the service runs, which gives up after `guard`.
  Result<std::pair<std::vector<RecoveryAction>, std::uint32_t>> recovery(const std::string& name);
  Result<EventSource> eventSource(const std::string& name);
  Status waitUntilEnded(const std::string& name);
  Status waitUntilRunning(const std::string& name,
                          std::chrono::milliseconds guard = std::chrono::seconds(30));

  // Where the dispatcher of the named service listens.
  static std::string controlPath(const std::string& dir, const std::string& name);
  std::string dir() const;
  // The dispatcher's status report, kept in the registry with the reporting process.
  static Status storeStatus(const std::string& dir, const std::string& name, const ServiceStatus& status);

private:
  std::string _dir;
};

}  // namespace brenvik::sim

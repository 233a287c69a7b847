#pragma once

#include <optional>
#include <string>

#include "service/platform/service_manager.h"

namespace brenvik::sim {

// Set by the simulated manager in the environment of a service it starts: the service's name and
// the descriptor on which the dispatcher tells the manager that it listens.
inline constexpr char kServiceNameVariable[] = "ZELMOR_SIM_SERVICE_NAME";
inline constexpr char kServiceReadyFdVariable[] = "ZELMOR_SIM_SERVICE_READY_FD";

// The service's end of the simulated manager: listens for control requests on the service's
// control socket, answers each request with the status the handler reports while it takes it,
// and keeps the reports in the registry.
class SimServiceDispatcher final : public ServiceControls {
public:
  // True when this process was started by the simulated manager as a service.
  static bool startedByServiceManager();

  // Runs `handler` as the service this process was started as, then reports it stopped with the
  // handler's exit code. Fails when the process was not started as a service or cannot listen.
  static Status run(const ServiceHandler& handler);

  std::optional<ControlRequest> next() override;
  void report(const ServiceStatus& status) override;

private:
  SimServiceDispatcher(std::string dir, std::string name, int listener, int endFd);
  ~SimServiceDispatcher() override;
  void answerPending();

  std::string _dir;
  std::string _name;
  int _listener = -1;
  int _pending = -1;  // the connection of the request being taken
  int _endFd = -1;    // told once the service is reported stopped
  ServiceStatus _current;
};

// The manager's side of the channel: one request, and the status the service answers with.
Result<ServiceStatus> sendControl(const std::string& socketPath, const ControlRequest& request);

}  // namespace brenvik::sim

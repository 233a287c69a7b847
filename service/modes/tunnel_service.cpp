/*
 * Runs the service from its first status report until its runtime is closed. execute() opens the
 * runtime, serves it on a second thread and handles the manager's requests on the calling thread.
 * One status record is changed and reported again at each step, so a reply to the manager carries
 * the current state. Closing the runtime is what lets the serving thread return, so it has to come
 * before the join.
 */
#include "service/modes/tunnel_service.h"

#include <thread>
#include <utility>

#include <unistd.h>

#include "service/common/crash_log.h"
#include "service/common/log.h"
#include "service/common/signal_stack.h"
#include "service/common/version.h"
#include "service/diag.h"

namespace brenvik {

TunnelService::TunnelService(RuntimeFactory openRuntime) : _openRuntime(std::move(openRuntime)) {}

const char* TunnelService::powerEventName(std::uint32_t eventType) {
  switch (eventType) {
    case 4:
      return "going to sleep";
    case 7:
      return "woke up";
    case 18:
      return "woke up (automatic)";
    case 10:
      return "power source changed";
    default:
      return "";
  }
}

ServiceExit TunnelService::execute(ServiceControls& controls) {
  ServiceStatus status;
  status.state = ServiceState::StartPending;
  controls.report(status);
  startCrashLog();
  logf("════ SERVICE {} started: {}, pid {}, Xray log {}", kServiceVersion, osVersion(), getpid(),
       kXrayLogLevel);

  auto opened = _openRuntime();
  if (!opened) {
    logf("start: {}", opened.error());
    // The serving thread does not exist yet and no runtime was handed over, so there is nothing to
    // close or join.
    return {true, 1};
  }
  std::unique_ptr<ServiceRuntime> runtime = std::move(opened).value();
  std::thread serving([&] {
    const SignalStack signalStack;
    runtime->serve();
  });
  status.state = ServiceState::Running;
  status.controlsAccepted = kAcceptStop | kAcceptShutdown | kAcceptPowerEvent;
  controls.report(status);

  // Stays null when the request stream ends by itself; StopPending is then not reported, but the
  // runtime is still closed below.
  const char* reason = nullptr;
  while (reason == nullptr) {
    const auto request = controls.next();
    if (!request) break;  // the manager is gone: nobody could stop us later
    switch (static_cast<ServiceControl>(request->control)) {
      case ServiceControl::Interrogate:
        controls.report(status);
        break;
      case ServiceControl::PowerEvent:
        // A power event is only logged and answered with the unchanged status; the tunnel is left
        // as it is.
        logf("power: {}", powerEventName(request->eventType));
        controls.report(status);
        break;
      case ServiceControl::Stop:
        reason = "stop";
        break;
      case ServiceControl::Shutdown:
        reason = "Windows shuts down";
        break;
      default:
        break;
    }
  }
  if (reason != nullptr) {
    logf("════ SERVICE stopping ({})", reason);
    status.state = ServiceState::StopPending;
    status.controlsAccepted = 0;
    controls.report(status);
  }
  // Every way out closes the server, so no tunnel, route or filter outlives the service.
  runtime->close();
  serving.join();
  return {false, 0};
}

}  // namespace brenvik

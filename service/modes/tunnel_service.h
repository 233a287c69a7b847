#pragma once

#include <functional>
#include <memory>

#include "service/modes/service_runtime.h"
#include "service/platform/service_manager.h"

namespace brenvik {

// The service handler for the service manager, around the state machine (Server) and its pipe (PipeServer).
// The dispatcher runs it: it reports its status, serves the pipe and takes the manager's control
// requests until stop, shutdown or the end of the request stream.
class TunnelService {
public:
  using RuntimeFactory = std::function<Result<std::unique_ptr<ServiceRuntime>>()>;

  explicit TunnelService(RuntimeFactory openRuntime = ServiceRuntime::open);

  ServiceExit execute(ServiceControls& controls);

  // The log's name of a power event type; empty for types it does not know.
  static const char* powerEventName(std::uint32_t eventType);

private:
  RuntimeFactory _openRuntime;
};

}  // namespace brenvik

#pragma once

#include <memory>
#include <string>

#include "service/common/result.h"

namespace brenvik {

// The tunnel server as the service and the console run it: the kill switch over the machine's
// filtering platform, the state machine and the pipe, listening once open() returns.
class ServiceRuntime {
public:
  virtual ~ServiceRuntime() = default;

  // The real one on this machine.
  static Result<std::unique_ptr<ServiceRuntime>> open();

  // Where the pipe listens.
  virtual std::string path() const = 0;
  // The accept loop; returns once close() has run.
  virtual void serve() = 0;
  // Stops the tunnel, takes the kill switch down with the reason "service" and ends the loop.
  virtual void close() = 0;
};

}  // namespace brenvik

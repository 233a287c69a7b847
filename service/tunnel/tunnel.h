#pragma once

#include <functional>
#include <memory>
#include <string>

#include "service/common/result.h"
#include "service/net/adapters.h"

namespace brenvik {

// A running tunnel of either kind. The server calls alive, health and traffic from any thread, also
// while another thread runs stop; stop is called once.
class Tunnel {
public:
  virtual ~Tunnel() = default;

  // False once the tunnel no longer carries traffic; the watchdog then drops it.
  virtual bool alive() = 0;
  // One line for the log and for "diag".
  virtual std::string health() = 0;
  // Tears the tunnel down and returns when it is down.
  virtual void stop() = 0;
  // Bytes received and sent through the tunnel adapter.
  virtual Traffic traffic() = 0;
};

// Brings a tunnel up; on failure it has already undone whatever it built.
using TunnelStarter = std::function<Result<std::shared_ptr<Tunnel>>()>;

}  // namespace brenvik

// zelmor-service: start, stop, query and signal a service of the simulated machine
// ($ZELMOR_SIM_DIR) the way the system's service manager would.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "service/platform/sim/sim_service_manager.h"

namespace {

using brenvik::ServiceState;
using brenvik::ServiceStatus;

// The switch has no default, so a value outside the four states leaves it and prints as "unknown".
// A new state needs its own case here to get a name.
const char* stateName(ServiceState state) {
  switch (state) {
    case ServiceState::Stopped:
      return "stopped";
    case ServiceState::StartPending:
      return "start pending";
    case ServiceState::StopPending:
      return "stop pending";
    case ServiceState::Running:
      return "running";
  }
  return "unknown";
}

void print(const ServiceStatus& status) {
  std::cout << fmt::format("{} (controls 0x{:x}, exit code {}, service exit code {}, pid {})\n",
                           stateName(status.state), status.controlsAccepted, status.win32ExitCode,
                           status.serviceSpecificExitCode, status.processId);
}

// Exit code 2 stands for a command line that could not be understood, 1 (from `fail`) for an
// operation that did not succeed, and 0 for success.
int usage() {
  std::cerr << "usage: zelmor-service start|stop|shutdown|interrogate|query|wait NAME\n"
               "       zelmor-service power NAME EVENT-TYPE\n";
  return 2;
}

int fail(const brenvik::Error& error) {
  std::cerr << error.message() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A command and a service name are both required, and this check must come before the two
  // element reads below.
  if (args.size() < 2) return usage();
  const std::string& command = args[0];
  const std::string& name = args[1];
  brenvik::sim::SimServiceManager manager;

  // `start`, `query` and `wait` have manager calls of their own and return here. The remaining
  // commands only fill in a request and share the one `control` call at the end.
  if (command == "start") {
    if (auto started = manager.start(name); !started) return fail(started.error());
    return 0;
  }
  if (command == "query") {
    auto status = manager.query(name);
    if (!status) return fail(status.error());
    print(status.value());
    return 0;
  }
  if (command == "wait") {
    if (auto ended = manager.waitUntilEnded(name); !ended) return fail(ended.error());
    return 0;
  }
  brenvik::ControlRequest request;
  if (command == "stop") {
    request.control = static_cast<std::uint32_t>(brenvik::ServiceControl::Stop);
  } else if (command == "shutdown") {
    request.control = static_cast<std::uint32_t>(brenvik::ServiceControl::Shutdown);
  } else if (command == "interrogate") {
    request.control = static_cast<std::uint32_t>(brenvik::ServiceControl::Interrogate);
  } else if (command == "power" && args.size() == 3) {
    request.control = static_cast<std::uint32_t>(brenvik::ServiceControl::PowerEvent);
    char* end = nullptr;
    request.eventType = static_cast<std::uint32_t>(std::strtoul(args[2].c_str(), &end, 10));
    // The whole argument must be digits that `strtoul` consumed: "10" leaves `end` on the
    // terminator and passes, while "10x" stops at the "x" and "abc" leaves `end` at the start, so
    // both print the usage.
    if (end == args[2].c_str() || *end != '\0') return usage();
  } else {
    return usage();
  }
  auto status = manager.control(name, request);
  if (!status) return fail(status.error());
  print(status.value());
  return 0;
}

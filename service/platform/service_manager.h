#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/common/result.h"

namespace brenvik {

// What the machine's service manager knows of a service and what it tells the service: the
// registry (create, delete, recovery, event-log source), the control requests and the status.

enum class ServiceState : std::uint32_t { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

inline constexpr std::uint32_t kAcceptStop = 0x01;
inline constexpr std::uint32_t kAcceptShutdown = 0x04;
inline constexpr std::uint32_t kAcceptPowerEvent = 0x40;

// The system's "the service ended with its own exit code" marker in `win32ExitCode`.
inline constexpr std::uint32_t kServiceSpecificError = 1066;

struct ServiceStatus {
  ServiceState state = ServiceState::Stopped;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceSpecificExitCode = 0;
  int processId = 0;  // while it runs, as the manager's query gives it
};

enum class ServiceControl : std::uint32_t { Stop = 1, Interrogate = 4, Shutdown = 5, PowerEvent = 13 };

struct ControlRequest {
  std::uint32_t control = 0;    // a ServiceControl, or any other number a manager may send
  std::uint32_t eventType = 0;  // for power events
};

struct RecoveryAction {
  std::uint32_t restartDelayMs = 0;
};

struct ServiceConfig {
  std::string name;
  std::string displayName;
  std::string description;
  std::uint32_t serviceType = 0x10;  // own process
  std::uint32_t startType = 2;       // automatic
  bool delayedStart = false;
  std::uint32_t errorControl = 1;  // normal
  std::string commandLine;         // the program, quoted when its path holds spaces
  std::string account;             // empty: the system account
  std::uint32_t sidType = 1;       // unrestricted
};

struct EventSource {
  std::string name;
  std::string log;
  std::string messageFile;  // kept unexpanded
  std::uint32_t typesSupported = 0;
};

// The manager as installation code sees it. Calls fail as the system's calls do; the error's
// code is the system's (1060: no such service, 1062: not started, 1073: exists already).
class ServiceManager {
public:
  virtual ~ServiceManager() = default;

  // Opens the manager; fails with "Access is denied." when the caller is not elevated.
  virtual Status connect() = 0;
  virtual Status create(const ServiceConfig& config) = 0;
  virtual Result<ServiceConfig> config(const std::string& name) = 0;
  virtual Status remove(const std::string& name) = 0;
  virtual Status setRecovery(const std::string& name, const std::vector<RecoveryAction>& actions,
                             std::uint32_t resetPeriodSeconds) = 0;
  virtual Status registerEventSource(const EventSource& source) = 0;
  virtual Status removeEventSource(const std::string& name) = 0;
  virtual Status start(const std::string& name) = 0;
  // Hands the service a request and gives its status once the service has taken it.
  virtual Result<ServiceStatus> control(const std::string& name, const ControlRequest& request) = 0;
  virtual Result<ServiceStatus> query(const std::string& name) = 0;
};

// The service's side: the requests the manager hands it and the status it reports back.
class ServiceControls {
public:
  virtual ~ServiceControls() = default;
  // The next request; none once the manager's stream has ended.
  virtual std::optional<ControlRequest> next() = 0;
  virtual void report(const ServiceStatus& status) = 0;
};

struct ServiceExit {
  bool serviceSpecific = false;
  std::uint32_t code = 0;
};

using ServiceHandler = std::function<ServiceExit(ServiceControls&)>;

// The machine's service manager, as installation opens it.
std::unique_ptr<ServiceManager> makeServiceManager();

// True when the machine's service manager started this process as a service.
bool startedAsService();
// Runs `handler` as the service this process was started as, through the manager's dispatcher, until
// the handler returns. Fails when the process was not started as a service or cannot take requests.
Status dispatchService(const ServiceHandler& handler);

}  // namespace brenvik

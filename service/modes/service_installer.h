#pragma once

#include <string>

#include "service/common/clock.h"
#include "service/common/timing.h"
#include "service/platform/group_accounts.h"
#include "service/platform/service_manager.h"

namespace brenvik {

inline constexpr char kServiceName[] = "ZelmorTunnel";

// `brenvik install` and `brenvik uninstall` against the machine's service manager.
class ServiceInstaller {
public:
  ServiceInstaller(ServiceManager& manager, Clock& clock, GroupAccounts& groups);

  // Creates the service for `programPath` (replacing one that exists) and starts it. The pipe's
  // group is created when missing, and the user who ran the installer through sudo joins it.
  Status install(const std::string& programPath);
  // Stops and deletes the service; nothing to do when it is not there.
  Status uninstall();
  // Polls the service until it has stopped, as often and as far apart as the timing table says
  // (40 times, 250 ms apart).
  void waitStopped(const std::string& name);

  // The service's command line: the path alone, quoted when it holds spaces.
  static std::string commandLineFor(const std::string& programPath);
  // Refuses a program that someone other than root could replace: the file itself or a folder
  // above it that is not root's or that others may write to.
  static Status checkOnlyRootCanReplace(const std::string& programPath);

private:
  ServiceManager& _manager;
  Clock& _clock;
  GroupAccounts& _groups;
  const Timing _timing;
};

}  // namespace brenvik

/*
 * Installs and removes the service through the service manager. Installation connects, checks who
 * could replace the program and prepares the pipe's group before it touches an existing service,
 * so a failure in those steps leaves the old service in place. Both operations ask for a stop and
 * wait before they remove anything. The results of the stop, recovery and event source calls are
 * ignored, while a failure to create or start the service is returned.
 */
#include "service/modes/service_installer.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include <fmt/format.h>

#include "service/common/settings.h"
#include "service/common/text_format.h"

namespace brenvik {

namespace {

ServiceConfig tunnelServiceConfig(const std::string& programPath) {
  ServiceConfig config;
  config.name = kServiceName;
  config.displayName = "Zelmor VPN";
  config.description = "Keeps the Zelmor VPN tunnel: network adapter, routes and DNS while connected.";
  config.commandLine = ServiceInstaller::commandLineFor(programPath);
  return config;
}

}  // namespace

ServiceInstaller::ServiceInstaller(ServiceManager& manager, Clock& clock, GroupAccounts& groups)
    : _manager(manager), _clock(clock), _groups(groups), _timing(Settings::timing()) {}

std::string ServiceInstaller::commandLineFor(const std::string& programPath) {
  // The path /opt/a b/x gets quotes so that it stays one word, while /opt/ab/x is returned
  // unchanged.
  return programPath.find(' ') == std::string::npos ? programPath : "\"" + programPath + "\"";
}

Status ServiceInstaller::checkOnlyRootCanReplace(const std::string& programPath) {
  std::filesystem::path at(programPath);
  // Begins at the program and climbs one folder per pass; the first entry that fails ends the
  // walk. lstat judges a symbolic link by its own mode, which is 0777 on Linux, so a link on the
  // path is refused.
  for (bool isProgram = true;; isProgram = false) {
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0)
      return wrap(fmt::format("check {}", quote(at.string())), Error::fromErrno(errno));
    // Write access to the program or to any folder on the way lets its holder swap the program.
    // A sticky folder (such as /tmp) is the exception: there only the owner of an entry, root here
    // (checked one step below), may rename or remove it.
    const bool othersMayWrite =
        (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0);
    // A root-owned folder with mode 1777 passes, while mode 0777 without the sticky bit is
    // refused. The program itself does not get this exception.
    const bool stickyFolder = !isProgram && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (info.st_uid != 0 || (othersMayWrite && !stickyFolder)) {
      return Error(
          fmt::format("{} can be replaced by users other than root: install the service from a "
                      "folder only root can write to",
                      quote(at.string())));
    }
    // The root folder is its own parent, so an absolute path ends here once / has been checked.
    if (!at.has_parent_path() || at.parent_path() == at) return {};
    at = at.parent_path();
  }
}

void ServiceInstaller::waitStopped(const std::string& name) {
  for (int poll = 0; poll < _timing.waitStoppedPolls; ++poll) {
    const auto status = _manager.query(name);
    // A failed query ends the wait too, and the caller is not told whether the service stopped,
    // vanished or ran out of polls.
    if (!status || status.value().state == ServiceState::Stopped) return;
    _clock.sleepFor(_timing.waitStoppedGap);
  }
}

Status ServiceInstaller::install(const std::string& programPath) {
  if (programPath.empty()) return Error("path of the running program: not known");
  // An absolute path lets the check below reach every folder up to the root and keeps the stored
  // command line independent of the working directory.
  const std::string absolute = std::filesystem::absolute(programPath).lexically_normal().string();
  if (auto connected = _manager.connect(); !connected)
    return wrap("service manager (run elevated)", connected.error());
  if (auto safe = checkOnlyRootCanReplace(absolute); !safe) return safe;
  // Without the group nobody but root could use the pipe.
  const std::string group = Settings::pipeGroup();
  if (!_groups.exists(group)) {
    if (auto created = _groups.create(group); !created)
      return wrap(fmt::format("create group {}", quote(group)), created.error());
  }
  // The null test must come first, because the later conditions read the string. The group exists
  // by now, so the user can be added to it.
  if (const char* user = std::getenv("SUDO_USER");
      user != nullptr && *user != '\0' && std::string(user) != "root" && !_groups.isMember(user, group)) {
    if (auto added = _groups.addMember(user, group); !added) {
      return wrap(fmt::format("add {} to group {}", quote(user), quote(group)), added.error());
    }
  }

  if (_manager.query(kServiceName)) {
    (void)_manager.control(kServiceName, {static_cast<std::uint32_t>(ServiceControl::Stop), 0});
    waitStopped(kServiceName);
    (void)_manager.remove(kServiceName);
    _clock.sleepFor(_timing.reinstallPause);
  }
  if (auto created = _manager.create(tunnelServiceConfig(absolute)); !created) {
    return wrap("create service", created.error());
  }
  (void)_manager.setRecovery(kServiceName, {{2000}, {5000}, {30000}}, 86400);
  (void)_manager.registerEventSource(
      {kServiceName, "Application", "%SystemRoot%\\System32\\EventCreate.exe", 7});
  if (auto started = _manager.start(kServiceName); !started) return wrap("start service", started.error());
  return {};
}

Status ServiceInstaller::uninstall() {
  if (auto connected = _manager.connect(); !connected)
    return wrap("service manager (run elevated)", connected.error());
  // A failed query counts as not installed, so a repeated uninstall succeeds.
  if (!_manager.query(kServiceName)) return {};
  (void)_manager.control(kServiceName, {static_cast<std::uint32_t>(ServiceControl::Stop), 0});
  waitStopped(kServiceName);
  (void)_manager.removeEventSource(kServiceName);
  return _manager.remove(kServiceName);
}

}  // namespace brenvik

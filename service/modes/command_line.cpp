/*
 * Picks a program mode from the first argument and turns its result into an exit code: 0 for
 * success, 1 for a failure or an unknown command, 2 for a bare start outside the service manager.
 * Without arguments it runs as the service and logs a failure; the other modes write their errors
 * to the given error stream.
 */
#include "service/modes/command_line.h"

#include <csignal>
#include <filesystem>
#include <ostream>

#include <fmt/format.h>

#include "service/common/clock.h"
#include "service/common/log.h"
#include "service/common/text_format.h"
#include "service/common/version.h"
#include "service/modes/console.h"
#include "service/modes/service_installer.h"
#include "service/modes/tunnel_service.h"
#include "service/platform/group_accounts.h"
#include "service/platform/service_manager.h"
#include "service/xray_worker.h"

namespace brenvik {

namespace {

// The running program, as the system knows it (not as it was typed).
std::string runningProgramPath() {
  // Passing an error_code keeps read_symlink from throwing; a failure gives an empty path, which
  // install() refuses.
  std::error_code failed;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string() : path.string();
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    if (!startedAsService()) {
      err << "ZelmorTunnel is a Windows service: use install / run\n";
      return 2;
    }
    // Writing to a pipe or socket whose peer has closed then fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    TunnelService service;
    if (auto dispatched = dispatchService([&](ServiceControls& c) { return service.execute(c); });
        !dispatched) {
      logf("service: {}", dispatched.error());
      return 1;
    }
    return 0;
  }
  // Matching ignores ASCII case, so "Install" works like "install", while the message for an
  // unknown command quotes the word as it was typed.
  const std::string command = asciiLower(args.front());
  if (command == "install" || command == "uninstall") {
    const auto manager = makeServiceManager();
    SystemClock clock;
    ServiceInstaller installer(*manager, clock, systemGroupAccounts());
    const Status done =
        command == "install" ? installer.install(runningProgramPath()) : installer.uninstall();
    if (!done) {
      err << done.error().message() << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "version") {
    out << kServiceVersion << "\n";
    return 0;
  }
  if (command == "run") {
    if (auto served = runConsole(out); !served) {
      err << served.error().message() << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "xray-worker") {
    // The service may close the worker's pipes at any time; that must not end it by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    if (auto worked = runXrayWorker(); !worked) {
      err << worked.error().message() << "\n";
      return 1;
    }
    return 0;
  }
  err << fmt::format("unknown command {} (install, uninstall, run, version)", quote(args.front())) << "\n";
  return 1;
}

}  // namespace brenvik

/*
 * Picks one mode of the process from the first argument and turns its outcome into an exit code: 0
 * for success, 1 for a failed mode or an unknown command, 2 for no argument at all. Arguments
 * after the first are ignored.
 */
#include "service/command_line.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <ostream>

#include <fmt/format.h>

#include "service/console.h"
#include "service/text_format.h"
#include "service/version.h"
#include "service/xray_worker.h"

namespace brenvik {

namespace {

std::string lowered(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for the negative values
  // that a plain char may hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "ZelmorTunnel is a Windows service: use install / run\n";
    return 2;
  }
  const std::string command = lowered(args.front());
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
  // Shows the argument as it was typed, not the lowered copy.
  err << fmt::format("unknown command {} (install, uninstall, run, version)", quote(args.front())) << "\n";
  return 1;
}

}  // namespace brenvik

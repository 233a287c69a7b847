#include "service/platform/sim/process_identity.h"

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace brenvik::sim {

namespace {

struct StatLine {
  char state = '?';
  std::uint64_t startTime = 0;
};

// Reads the state letter and the start time from /proc/<pid>/stat. The command name in parentheses
// may hold spaces, so the fields are counted from its closing parenthesis.
std::optional<StatLine> readStat(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  StatLine stat;
  fields >> stat.state;
  std::string skipped;
  // Fields 4 to 21 come before the start time (field 22).
  for (int field = 4; field <= 21; ++field)
    fields >> skipped;
  fields >> stat.startTime;
  if (!fields) return std::nullopt;
  return stat;
}

}  // namespace

ProcessIdentity currentProcess() {
  const int pid = getpid();
  const auto stat = readStat(pid);
  return {pid, stat ? stat->startTime : 0};
}

std::optional<ProcessIdentity> processIdentity(int pid) {
  const auto stat = readStat(pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  return ProcessIdentity{pid, stat->startTime};
}

bool isAlive(const ProcessIdentity& process) {
  const auto running = processIdentity(process.pid);
  return running && running->startTime == process.startTime;
}

}  // namespace brenvik::sim

#pragma once

#include <cstdint>
#include <optional>

namespace brenvik::sim {

// A process as the simulated machine remembers it: its id and its start time (clock ticks after
// boot), so that a later process that got the same id is not taken for it.
struct ProcessIdentity {
  int pid = 0;
  std::uint64_t startTime = 0;

  bool operator==(const ProcessIdentity&) const = default;
};

ProcessIdentity currentProcess();
// The identity of a running process, or nothing when there is none with that id.
std::optional<ProcessIdentity> processIdentity(int pid);
// True while that very process runs (a process that has ended but was not yet reaped has gone).
bool isAlive(const ProcessIdentity& process);

}  // namespace brenvik::sim

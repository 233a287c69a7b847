#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service/platform/filter_platform.h"
#include "service/platform/sim/filter_matching.h"

// The filters in force on the simulated machine, as a file of the machine's folder: the engine that
// holds them writes "<dir>/filters.json" at every change, so other processes (tools, tests, another
// program's traffic) can see and apply them. Filters die with the process that holds them, as the
// platform's dynamic sessions do, so a reader takes them only while that process runs.
namespace brenvik::sim {

struct ActiveFilter {
  EngineHandle session = 0;
  std::uint64_t id = 0;
  Filter filter;
};

// Replaces the mirror with `filters` (ordered by id), held by this process in `sessions` sessions.
void writeFilterMirror(const std::string& dir, const std::vector<ActiveFilter>& filters,
                       std::size_t sessions);

// The mirrored filters in their order, or none when there is no mirror or its process has ended.
std::vector<Filter> readFilterMirror(const std::string& dir);

// How the filters in force on the machine judge a packet of any process.
Verdict classifyByMirror(const std::string& dir, const Packet& packet);

}  // namespace brenvik::sim

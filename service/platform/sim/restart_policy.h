#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace brenvik::sim {

// When the manager restarts a service whose process ended without reporting that it stopped: the
// first failure waits the first delay, the second the second, and every later one the last; the
// count starts again once a whole reset period has gone by since the last failure. No delays: the
// service stays down. Allocates nothing once made, so a supervisor may use it after fork().
class RestartPolicy {
public:
  RestartPolicy(std::vector<std::uint32_t> delaysMs, std::uint32_t resetPeriodSeconds);

  // Records a failure at `nowMs` (a monotonic time) and gives the wait before the restart, or
  // nothing when the service is not to be restarted.
  std::optional<std::uint32_t> onFailure(std::int64_t nowMs);

private:
  std::vector<std::uint32_t> _delaysMs;
  std::int64_t _resetPeriodMs;
  std::size_t _failures = 0;
  std::int64_t _lastFailureMs = 0;
};

}  // namespace brenvik::sim

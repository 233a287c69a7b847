/*
 * Picks the wait before each restart from a list of delays, by counting the failures since the
 * last quiet period.
 */
#include "service/platform/sim/restart_policy.h"

#include <algorithm>
#include <utility>

namespace brenvik::sim {

RestartPolicy::RestartPolicy(std::vector<std::uint32_t> delaysMs, std::uint32_t resetPeriodSeconds)
    : _delaysMs(std::move(delaysMs)), _resetPeriodMs(static_cast<std::int64_t>(resetPeriodSeconds) * 1000) {}

std::optional<std::uint32_t> RestartPolicy::onFailure(std::int64_t nowMs) {
  if (_delaysMs.empty()) return std::nullopt;
  if (_failures > 0 && nowMs - _lastFailureMs >= _resetPeriodMs) _failures = 0;
  // With delays {1000, 5000}, failures one to three wait 1000, 5000 and 5000 ms.
  const std::uint32_t delay = _delaysMs[std::min(_failures, _delaysMs.size() - 1)];
  ++_failures;
  _lastFailureMs = nowMs;
  return delay;
}

}  // namespace brenvik::sim

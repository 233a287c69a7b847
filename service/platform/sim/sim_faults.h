#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/common/error.h"
#include "service/platform/net_stack.h"

namespace brenvik::sim {

// One injected failure of the simulated machine, kept in "faults.json" of its folder: calls of the
// operation `op` (for example "routes", "interfaceRow", "createAdapter") fail with `error` and
// `code`, optionally only for one address family or for the interface with one alias, and only
// `times` times when that is given.
struct SimFault {
  std::string op;
  std::optional<Family> family;
  std::optional<std::string> alias;
  std::string error = "simulated failure";
  std::optional<int> code;
  std::optional<int> times;

  nlohmann::json toJson() const;
  static SimFault fromJson(const nlohmann::json& value);
};

// What a call asks, for matching it against the faults.
struct FaultQuery {
  std::string op;
  std::optional<Family> family;
  std::optional<std::string> alias;
};

// Finds the first fault that matches; counts one use of it (dropping it when used up) and returns
// its error. `changed` tells whether the list must be written back.
std::optional<Error> takeFault(std::vector<SimFault>& faults, const FaultQuery& query, bool& changed);

}  // namespace brenvik::sim

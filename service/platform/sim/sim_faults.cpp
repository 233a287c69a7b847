/*
 * Converts injected failures to and from JSON, leaving unset options out, and picks the one that
 * answers a call; takeFault edits only the list in memory, and writing it back is left to its
 * caller.
 */
#include "service/platform/sim/sim_faults.h"

namespace brenvik::sim {

nlohmann::json SimFault::toJson() const {
  nlohmann::json value = {{"op", op}, {"error", error}};
  if (family) value["family"] = static_cast<int>(*family);
  if (alias) value["alias"] = *alias;
  if (code) value["code"] = *code;
  if (times) value["times"] = *times;
  return value;
}

SimFault SimFault::fromJson(const nlohmann::json& value) {
  SimFault fault;
  fault.op = value.value("op", "");
  fault.error = value.value("error", fault.error);
  if (value.contains("family")) fault.family = static_cast<Family>(value["family"].get<int>());
  if (value.contains("alias")) fault.alias = value["alias"].get<std::string>();
  if (value.contains("code")) fault.code = value["code"].get<int>();
  if (value.contains("times")) fault.times = value["times"].get<int>();
  return fault;
}

std::optional<Error> takeFault(std::vector<SimFault>& faults, const FaultQuery& query, bool& changed) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->op != query.op) continue;
    // A fault limited to a family does not match a query that names none; the alias works alike.
    if (it->family && it->family != query.family) continue;
    if (it->alias && it->alias != query.alias) continue;
    // Built before the erase below, which destroys the fault it is copied from. With `times` 2,
    // the first match leaves 1 and the second removes the fault.
    Error error(it->error, it->code);
    if (it->times) {
      changed = true;
      if (--*it->times <= 0) faults.erase(it);
    }
    return error;
  }
  return std::nullopt;
}

}  // namespace brenvik::sim

#pragma once

#include <nlohmann/json.hpp>

namespace brenvik {

// The member `name` of `object`, or null when `object` is no object or has no such member: the one
// way the service reads an optional member of a document it did not write.
inline const nlohmann::json* jsonMember(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace brenvik

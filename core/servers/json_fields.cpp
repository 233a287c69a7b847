/*
 * Reads single JSON members without throwing on a wrong type: the typed readers ask `has` first,
 * then test the type, then convert. Numbers are compared with their limits before the cast, since
 * casting a double that does not fit is undefined behaviour.
 */
#include "core/servers/json_fields.h"

#include <climits>
#include <cmath>

namespace zelmor::json_fields {

// A member holding null counts as present here, though the typed readers still give none for it.
bool has(const Json& object, const char* key) {
  return object.is_object() && object.contains(key);
}

std::optional<QString> text(const Json& object, const char* key) {
  if (!has(object, key)) return std::nullopt;
  const Json& value = object.at(key);
  if (!value.is_string()) return std::nullopt;
  return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<long long> cutToward0(double value, long long low, long long high) {
  if (!std::isfinite(value)) return std::nullopt;
  // Cutting comes before the range test, so for 0 to 100 both 100.9 and -0.5 pass, as 100 and 0.
  const double cut = std::trunc(value);
  // Both bounds are far inside the range that a double holds exactly for these uses.
  if (cut < static_cast<double>(low) || cut > static_cast<double>(high)) return std::nullopt;
  return static_cast<long long>(cut);
}

std::optional<int> integer(const Json& object, const char* key) {
  if (!has(object, key)) return std::nullopt;
  const Json& value = object.at(key);
  // Unsigned values also answer true to `is_number_integer`, so they are handled first, in their
  // own type: 3000000000 is above INT_MAX and gives none.
  if (value.is_number_unsigned()) {
    const auto number = value.get<unsigned long long>();
    if (number > static_cast<unsigned long long>(INT_MAX)) return std::nullopt;
    return static_cast<int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<long long>();
    if (number < INT_MIN || number > INT_MAX) return std::nullopt;
    return static_cast<int>(number);
  }
  if (value.is_number_float()) {
    const std::optional<long long> cut = cutToward0(value.get<double>(), INT_MIN, INT_MAX);
    if (!cut) return std::nullopt;
    return static_cast<int>(*cut);
  }
  return std::nullopt;
}

std::optional<bool> boolean(const Json& object, const char* key) {
  if (!has(object, key)) return std::nullopt;
  const Json& value = object.at(key);
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<Json> object(const Json& object, const char* key) {
  if (!has(object, key)) return std::nullopt;
  const Json& value = object.at(key);
  if (!value.is_object()) return std::nullopt;
  // Returns a copy, which stays valid after the parent is gone.
  return value;
}

}  // namespace zelmor::json_fields

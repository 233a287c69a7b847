#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelmor::json_fields {

// Small readers of one member of a JSON object, shared by the server model's parsers. A member
// that is absent or of another type reads as none.
using Json = nlohmann::ordered_json;

std::optional<QString> text(const Json& object, const char* key);
// A number cut toward zero to an integer; none for another type or a value outside the int range.
std::optional<int> integer(const Json& object, const char* key);
std::optional<bool> boolean(const Json& object, const char* key);
// An object member, as it came.
std::optional<Json> object(const Json& object, const char* key);
bool has(const Json& object, const char* key);

// A real cut toward zero when it lies inside [low, high]; none outside it, never a cast of a value
// that does not fit.
std::optional<long long> cutToward0(double value, long long low, long long high);

}  // namespace zelmor::json_fields

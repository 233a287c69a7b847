/*
 * Reads the update offer from the remote configuration into an UpdateInfo. from() checks the shape
 * of the JSON and fetches its fields through small helpers that answer with nothing for an absent
 * or mistyped member, so one bad field does not spoil the rest.
 */
#include "core/update/update_info.h"

#include <cmath>

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

// The pointer leads into object and is valid as long as object is neither changed nor destroyed.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<QString> text(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> number(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value ? UpdateInfo::integer(*value) : std::nullopt;
}

}  // namespace

std::optional<qint64> UpdateInfo::integer(const Json& value) {
  if (value.is_number_integer()) {
    // Larger unsigned values would turn negative in the conversion.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
      return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (!value.is_number_float()) return std::nullopt;
  // Cuts toward zero: 12.9 gives 12 and -1.9 gives -1.
  const double real = std::trunc(value.get<double>());
  // 2^63 is the first double past the range; NaN fails both comparisons.
  if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) return std::nullopt;
  return static_cast<qint64>(real);
}

std::optional<UpdateInfo> UpdateInfo::from(const std::optional<Json>& section) {
  if (!section || !section->is_object()) return std::nullopt;
  const Json* windows = member(*section, "windows");
  if (!windows || !windows->is_object()) return std::nullopt;
  const std::optional<qint64> latest = number(*windows, "latestBuild");
  const std::optional<qint64> minimum = number(*windows, "minBuild");
  if (!latest && !minimum) return std::nullopt;

  UpdateInfo info;
  // An absent build counts as 0: an offer with just minBuild 7 gets latestBuild 0.
  info.latestBuild = latest.value_or(0);
  info.minBuild = minimum.value_or(0);
  info.latestVersion = text(*windows, "latestVersion").value_or(QString());
  info.url = text(*windows, "url");
  // Entries that are not text are skipped without dropping the others.
  if (const Json* mirrors = member(*windows, "mirrors"); mirrors && mirrors->is_array())
    for (const Json& mirror : *mirrors)
      if (mirror.is_string()) info.mirrors << QString::fromStdString(mirror.get<std::string>());
  if (const std::optional<QString> digest = text(*windows, "sha256")) info.sha256 = digest->toLower();
  info.size = number(*windows, "size");
  info.page = text(*windows, "page");
  return info;
}

}  // namespace zelmor

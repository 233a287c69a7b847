#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelmor {

// The update offer for this platform: the member "windows" of the remote configuration's "update"
// object. A member of another type than its own, or a number outside the integer range, counts as
// absent.
struct UpdateInfo {
  qint64 latestBuild = 0;
  qint64 minBuild = 0;
  QString latestVersion;
  std::optional<QString> url;
  QStringList mirrors;            // the text members of "mirrors", in order
  std::optional<QString> sha256;  // lower-cased
  std::optional<qint64> size;     // the installer's length in bytes
  std::optional<QString> page;

  // The offer in the "update" object; none when "windows" is not an object or has neither
  // "latestBuild" nor "minBuild".
  static std::optional<UpdateInfo> from(const std::optional<nlohmann::ordered_json>& section);
  // A JSON number cut to an integer; none for another type or a value outside the integer range.
  static std::optional<qint64> integer(const nlohmann::ordered_json& value);
};

}  // namespace zelmor

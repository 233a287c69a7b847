#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelmor {

// Whom an announcement is for. Every member is optional; a list member that is not a list
// counts as absent, and its non-text entries are dropped.
struct Audience {
  std::optional<bool> premium;
  std::optional<QStringList> countries;
  std::optional<QStringList> excludeCountries;
  std::optional<QStringList> languages;
  std::optional<QString> minAppVersion;

  // None when the value is not an object.
  static std::optional<Audience> fromJson(const nlohmann::ordered_json& value);

  // Whether an announcement with this audience (none: everyone) is for this device at `now`: inside
  // [startsAt, endsAt), then premium, country, language and app version.
  static bool matches(const std::optional<Audience>& audience, const QDateTime& now,
                      const std::optional<QDateTime>& startsAt, const std::optional<QDateTime>& endsAt);

  // The first unequal pair of the first three dot-separated numbers (a part that does not parse
  // counts 0), as a difference: negative when `a` is older; 0 when equal.
  static qint64 compareVersions(const QString& a, const QString& b);
};

}  // namespace zelmor

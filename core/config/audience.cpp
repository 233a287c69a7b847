/*
 * Parses an audience and decides whether it covers this device. Parsing checks types only;
 * `matches` reads the country, language and app version anew, so its answer for the same audience
 * can change between calls. The conditions are joined by "and": the first mismatch ends the check,
 * and an absent condition passes.
 */
#include "core/config/audience.h"

#include <limits>

#include "core/app_info.h"
#include "core/config/region.h"
#include "l10n/app_language.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

std::optional<QStringList> textList(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return std::nullopt;
  // An array without any text gives an empty list, not an absent one. The difference counts in
  // `matches`: an empty `countries` or `languages` rejects every device, an absent one filters
  // nothing.
  QStringList list;
  for (const Json& entry : *found)
    if (entry.is_string()) list << QString::fromStdString(entry.get_ref<const std::string&>());
  return list;
}

qint64 part(const QStringList& parts, int index) {
  // Missing parts count as 0, so "2.5" equals "2.5.0"; this suits `AppInfo::version`, which drops
  // a trailing ".0".
  if (index >= parts.size()) return 0;
  bool ok = false;
  const qint64 value = parts.at(index).toLongLong(&ok);
  return ok ? value : 0;
}

}  // namespace

std::optional<Audience> Audience::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Audience audience;
  if (const auto premium = value.find("premium"); premium != value.end() && premium->is_boolean())
    audience.premium = premium->get<bool>();
  audience.countries = textList(value, "countries");
  audience.excludeCountries = textList(value, "excludeCountries");
  audience.languages = textList(value, "languages");
  if (const auto version = value.find("minAppVersion"); version != value.end() && version->is_string())
    audience.minAppVersion = QString::fromStdString(version->get_ref<const std::string&>());
  return audience;
}

bool Audience::matches(const std::optional<Audience>& audience, const QDateTime& now,
                       const std::optional<QDateTime>& startsAt, const std::optional<QDateTime>& endsAt) {
  if (startsAt && now < *startsAt) return false;
  if (endsAt && !(now < *endsAt)) return false;
  if (!audience) return true;
  // Only an explicit false rejects; true and absent both pass, and no premium state is looked up
  // here.
  if (audience->premium && !*audience->premium) return false;
  const std::optional<QString> country = Region::country();
  const auto names = [&](const QStringList& list) {
    // With an unknown country no list matches: a `countries` condition then rejects the device,
    // while `excludeCountries` lets it through.
    if (!country) return false;
    for (const QString& entry : list)
      if (entry.toUpper() == *country) return true;
    return false;
  };
  if (audience->countries && !names(*audience->countries)) return false;
  if (audience->excludeCountries && names(*audience->excludeCountries)) return false;
  if (audience->languages) {
    const QString language = AppLanguage::current().toLower();
    // For "pt-br" the base is "pt", so an entry "pt" covers "pt-BR"; an entry "pt-BR" does not
    // cover a plain "pt".
    const QString base = language.section(QLatin1Char('-'), 0, 0);
    bool found = false;
    for (const QString& entry : *audience->languages)
      found = found || entry.toLower() == language || entry.toLower() == base;
    if (!found) return false;
  }
  if (audience->minAppVersion && compareVersions(AppInfo::version(), *audience->minAppVersion) < 0)
    return false;
  return true;
}

qint64 Audience::compareVersions(const QString& a, const QString& b) {
  const QStringList left = a.split(QLatin1Char('.'));
  const QStringList right = b.split(QLatin1Char('.'));
  for (int i = 0; i < 3; ++i) {
    const qint64 x = part(left, i);
    const qint64 y = part(right, i);
    // Numbers are compared, not text: "2.10" against "2.9" gives 10 - 9 = 1, so it is newer. "2.5"
    // against "2.5.1" gives 0 - 1 = -1. A fourth part is ignored.
    if (x == y) continue;
    qint64 difference = 0;
    // Parts are whatever the server sends: a difference past the 64-bit range keeps its sign.
    if (__builtin_sub_overflow(x, y, &difference))
      return x > y ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
  }
  return 0;
}

}  // namespace zelmor

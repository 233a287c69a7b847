/*
 * Turns a JSON list of announcements into typed values, leniently: an optional field that is
 * missing or of the wrong type falls back to unset or a default, while an entry without a usable
 * id and title is dropped and the rest are kept. The small readers check the type before they
 * extract, since the JSON library throws on a mismatch. The result keeps the input order; priority
 * and dates are only stored here.
 */
#include "core/config/announcement.h"

#include <cmath>
#include <limits>

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

std::optional<QString> textOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get_ref<const std::string&>());
}

std::optional<QDateTime> timeOf(const Json& object, const char* key) {
  const std::optional<QString> text = textOf(object, key);
  if (!text) return std::nullopt;
  const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
  // A text that does not parse counts as absent, and `Audience::matches` does not limit by an
  // absent bound.
  if (!time.isValid()) return std::nullopt;
  return time;
}

// A number cut toward zero; one beyond the 64-bit range counts as its end of the range.
qint64 priorityOf(const Json& object) {
  const auto found = object.find("priority");
  if (found == object.end() || !found->is_number()) return 0;
  // Has to come before the integer test, which is true for unsigned values as well; reading one
  // above the signed maximum as `qint64` would wrap to a negative number.
  if (found->is_number_unsigned()) {
    const auto value = found->get<unsigned long long>();
    return value > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())
               ? std::numeric_limits<qint64>::max()
               : static_cast<qint64>(value);
  }
  if (found->is_number_integer()) return found->get<qint64>();
  const double value = std::trunc(found->get<double>());
  // The limit is 2^63, since the largest `qint64` has no exact double; hence `>=` here and `<`
  // below, where -2^63 is exact and still fits. Casting a double outside the range is undefined.
  // Within it, -2.7 was already cut to -2.
  if (value >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(value);
}

}  // namespace

std::vector<Announcement> Announcement::list(const Json& value) {
  std::vector<Announcement> announcements;
  if (!value.is_array()) return announcements;
  for (const Json& entry : value) {
    if (!entry.is_object()) continue;
    const std::optional<QString> id = textOf(entry, "id");
    if (!id) continue;
    const auto title = entry.find("title");
    if (title == entry.end()) continue;
    std::optional<LocalizedText> titleText = LocalizedText::from(*title);
    if (!titleText) continue;
    Announcement announcement;
    announcement.id = *id;
    announcement.title = std::move(*titleText);
    if (const auto text = entry.find("text"); text != entry.end())
      announcement.text = LocalizedText::from(*text);
    announcement.image = textOf(entry, "image");
    // An object is enough to give a button, even when neither its title nor its url can be read,
    // so users of it must check both.
    if (const auto button = entry.find("button"); button != entry.end() && button->is_object()) {
      Button parsed;
      if (const auto buttonTitle = button->find("title"); buttonTitle != button->end())
        parsed.title = LocalizedText::from(*buttonTitle);
      parsed.url = textOf(*button, "url");
      announcement.button = std::move(parsed);
    }
    if (const auto audience = entry.find("audience"); audience != entry.end())
      announcement.audience = Audience::fromJson(*audience);
    announcement.startsAt = timeOf(entry, "startsAt");
    announcement.endsAt = timeOf(entry, "endsAt");
    announcement.repeat = textOf(entry, "repeat").value_or(QString());
    announcement.priority = priorityOf(entry);
    announcements.push_back(std::move(announcement));
  }
  return announcements;
}

}  // namespace zelmor

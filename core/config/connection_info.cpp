/*
 * Reads an address and its location from JSON and prepares them for display. Parsing is strict: a
 * known member of the wrong type, null included, fails the whole object with a message naming the
 * key, while a missing one is left unset unless it is the ip. `flag` and `place` build their texts
 * from the parsed fields and cope with unset ones.
 */
#include "core/config/connection_info.h"

#include <QStringList>

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

// False when the member is there with another type.
bool readText(const Json& object, const char* key, std::optional<QString>& into) {
  const auto found = object.find(key);
  if (found == object.end()) return true;
  if (!found->is_string()) return false;
  into = QString::fromStdString(found->get_ref<const std::string&>());
  return true;
}

bool readReal(const Json& object, const char* key, std::optional<double>& into) {
  const auto found = object.find(key);
  if (found == object.end()) return true;
  // Integers are accepted too, so 52 is read as 52.0; the range is not checked.
  if (!found->is_number()) return false;
  into = found->get<double>();
  return true;
}

}  // namespace

Parsed<ConnectionInfo> ConnectionInfo::fromJson(const Json& object) {
  if (!object.is_object())
    return Parsed<ConnectionInfo>::failure(QStringLiteral("connection: not an object"));
  ConnectionInfo info;
  std::optional<QString> ip;
  // `readText` also succeeds when the member is missing, so the second test is what makes the ip
  // required. An empty text passes.
  if (!readText(object, "ip", ip) || !ip)
    return Parsed<ConnectionInfo>::failure(QStringLiteral("connection: ip"));
  info.ip = *ip;
  // The table points into `info`, which therefore must not be moved until both loops are done. Its
  // order decides which key is named when several are wrong.
  const std::pair<const char*, std::optional<QString>*> texts[] = {{"city", &info.city},
                                                                   {"country", &info.country},
                                                                   {"countryCode", &info.countryCode},
                                                                   {"isp", &info.isp}};
  for (const auto& [key, field] : texts)
    if (!readText(object, key, *field))
      return Parsed<ConnectionInfo>::failure(QStringLiteral("connection: ") + QString::fromLatin1(key));
  const std::pair<const char*, std::optional<double>*> reals[] = {{"latitude", &info.latitude},
                                                                  {"longitude", &info.longitude}};
  for (const auto& [key, field] : reals)
    if (!readReal(object, key, *field))
      return Parsed<ConnectionInfo>::failure(QStringLiteral("connection: ") + QString::fromLatin1(key));
  return Parsed<ConnectionInfo>::ok(std::move(info));
}

QString ConnectionInfo::flag() const {
  const QString code = countryCode.value_or(QString()).toUpper();
  if (code.size() != 2) return {};
  QString emoji;
  for (const QChar c : code) {
    // Shifts a letter to its regional indicator symbol: "D" is 68 and gives 127465, "E" is 69 and
    // gives 127466, and the pair is shown as a flag. These lie beyond 16 bits, hence the UCS-4
    // conversion. Only the length was checked, so two characters other than A to Z give no flag.
    const char32_t symbol = c.unicode() + 127397;
    emoji += QString::fromUcs4(&symbol, 1);
  }
  return emoji;
}

std::optional<QString> ConnectionInfo::place() const {
  QStringList parts;
  // City comes first; an unset or empty part is left out together with its separator, so a country
  // alone stands without a comma.
  for (const std::optional<QString>& part : {city, country})
    if (part && !part->isEmpty()) parts << *part;
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(", "));
}

}  // namespace zelmor

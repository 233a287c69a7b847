/*
 * Builds the shared, read-only server value from one JSON object and derives its country code and
 * displayed city. `fromJson` insists on three texts and reads everything else separately, so a
 * faulty endpoint, load or name map costs only its own field. Refused endpoints become empty
 * fields, and only the AmneziaWG one leaves a log line.
 */
#include "core/servers/server.h"

#include <QHash>
#include <QRegularExpression>

#include "core/app_log.h"
#include "core/servers/json_fields.h"
#include "l10n/strings.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

std::optional<std::map<QString, QString>> namesOf(const Json& object) {
  const std::optional<Json> members = json_fields::object(object, "locationNames");
  if (!members) return std::nullopt;
  std::map<QString, QString> names;
  // `members` is a named local because `items()` only refers to the object it walks. One value
  // that is not a text discards the whole map, not just that entry.
  for (const auto& [key, value] : members->items()) {
    if (!value.is_string()) return std::nullopt;
    names[QString::fromStdString(key)] = QString::fromStdString(value.get_ref<const std::string&>());
  }
  return names;
}

// Absent and refused look the same to the caller: the reason in `Parsed` is dropped here.
template <typename Endpoint>
std::optional<Endpoint> endpointOf(const Json& object, const char* key) {
  if (!json_fields::has(object, key)) return std::nullopt;
  Parsed<Endpoint> parsed = Endpoint::fromJson(object.at(key));
  return std::move(parsed.value);
}

// A text of the server list in a log line: quoted, control characters escaped and cut to a
// length that a line can hold.
QString quoted(const QString& text) {
  // The limit counts UTF-16 units: a text of 65 is shown as its first 64 and an ellipsis. `dump`
  // adds the quotes and escapes, and with `replace` it substitutes invalid UTF-8 where the default
  // handler would throw.
  constexpr qsizetype longest = 64;
  const QString shown = text.size() > longest ? text.left(longest) + QStringLiteral("…") : text;
  return QString::fromStdString(
      Json(shown.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The AmneziaWG endpoint, or none with one debug line: a refused endpoint takes the server out of
// every AmneziaWG choice, and nothing else would tell why.
std::optional<AwgEndpoint> awgOf(const Json& object, const QString& hostname) {
  if (!json_fields::has(object, "awg")) return std::nullopt;
  Parsed<AwgEndpoint> parsed = AwgEndpoint::fromJson(object.at("awg"));
  if (parsed) return std::move(parsed.value);
  // Only the "uapi <key>" errors contain text from the server list, so only that part is quoted:
  // "uapi foo" reads as for its extra "foo", while "awg port" reads as (awg port). "awg uapi" does
  // not start with the prefix and takes the second form.
  const QString extra = QStringLiteral("uapi ");
  const QString reason = parsed.error.startsWith(extra)
                             ? QStringLiteral("for its extra ") + quoted(parsed.error.mid(extra.size()))
                             : QStringLiteral("(") + parsed.error + QLatin1Char(')');
  AppLog::quietNote(QStringLiteral("Server"), quoted(hostname),
                    QStringLiteral("AmneziaWG endpoint refused ") + reason);
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const Server> Server::fromJson(const Json& object) {
  namespace f = json_fields;
  const std::optional<QString> hostname = f::text(object, "hostname");
  const std::optional<QString> country = f::text(object, "country");
  const std::optional<QString> location = f::text(object, "location");
  if (!hostname || !country || !location) return nullptr;
  // Filled in while still mutable; the return type makes it const for everyone who receives it.
  auto server = std::make_shared<Server>();
  server->hostname = *hostname;
  server->country = *country;
  server->location = *location;
  server->vless = endpointOf<VlessEndpoint>(object, "vless");
  server->hysteria2 = endpointOf<HysteriaEndpoint>(object, "hysteria2");
  server->awg = awgOf(object, *hostname);
  server->hidden = f::boolean(object, "hidden").value_or(false);
  // A load outside 0 to 100 leaves the field empty and is not clamped: 101 and -1 give none. Reals
  // are cut first, so 55.7 gives 55 and 100.4 gives 100. Integers are compared in their own
  // signedness, so a huge unsigned value cannot wrap into the range.
  if (f::has(object, "load") && object.at("load").is_number()) {
    const Json& load = object.at("load");
    std::optional<long long> value;
    if (load.is_number_float())
      value = f::cutToward0(load.get<double>(), 0, 100);
    else if (load.is_number_unsigned() ? load.get<unsigned long long>() <= 100
                                       : load.get<long long>() >= 0 && load.get<long long>() <= 100)
      value = load.get<long long>();
    if (value) server->load = static_cast<int>(*value);
  }
  server->flag = f::text(object, "flag");
  server->locationNames = namesOf(object);
  return server;
}

QString Server::codeOf(const QString& text) {
  const QString upper = text.trimmed().toUpper();
  // Any two characters pass as a code without a lookup, so "xx" gives "XX". "UK" is changed
  // because the ISO code is "GB".
  if (upper.size() == 2) return upper == QStringLiteral("UK") ? QStringLiteral("GB") : upper;
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> table;
    const std::pair<const char*, const char*> rows[] = {
        {"germany", "DE"},
        {"netherlands", "NL"},
        {"the netherlands", "NL"},
        {"holland", "NL"},
        {"usa", "US"},
        {"united states", "US"},
        {"united states of america", "US"},
        {"united kingdom", "GB"},
        {"uk", "GB"},
        {"great britain", "GB"},
        {"england", "GB"},
        {"canada", "CA"},
        {"south korea", "KR"},
        {"singapore", "SG"},
        {"australia", "AU"},
        {"sweden", "SE"},
        {"finland", "FI"},
        {"france", "FR"},
        {"poland", "PL"},
        {"switzerland", "CH"},
        {"japan", "JP"},
        {"russia", "RU"},
        {"turkey", "TR"},
        {"türkiye", "TR"},
        {"korea", "KR"},
        {"uae", "AE"},
    };
    // Names are decoded as UTF-8 because "türkiye" is not plain ASCII. The keys must stay in lower
    // case to match the lookup below.
    for (const auto& [name, code] : rows)
      table.insert(QString::fromUtf8(name), QString::fromLatin1(code));
    return table;
  }();
  // " Germany " is trimmed and lowered to "germany" and gives "DE"; an unknown name gives an empty
  // text.
  return names.value(text.trimmed().toLower());
}

QString Server::countryCode() const {
  return codeOf(country);
}

QString Server::cityName() const {
  // The app's own translation wins over the server's names; for Frankfurt the key is
  // "place.Frankfurt".
  if (const std::optional<QString> place = Strings::optional(QStringLiteral("place.") + location))
    return *place;
  if (locationNames && !locationNames->empty()) {
    const QString code = Strings::code();
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    // The part before the first "-" or "_" is the plain language, so "pt-BR" tries "pt-BR", then
    // "pt", then "en". A code without a separator is its own base.
    const QString base = code.section(separator, 0, 0);
    for (const QString& candidate : {code, base, QStringLiteral("en")}) {
      const auto found = locationNames->find(candidate);
      // An empty name counts as missing, so the search goes on to the next candidate.
      if (found != locationNames->end() && !found->second.isEmpty()) return found->second;
    }
  }
  return location;
}

}  // namespace zelmor

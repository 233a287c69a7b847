/*
 * Sorts a server into a region by city name first and by country code second, and gives each
 * region a text name. The city table and the code sets are built once, on the first call that
 * reaches them, and are read-only after that. A server that matches nothing ends in `other`, so
 * the lookup has no failure result.
 */
#include "core/servers/server_region.h"

#include <QHash>
#include <QSet>

namespace zelmor::server_region {

namespace {

// A code listed twice is stored once, since the result is a set.
QSet<QString> codes(std::initializer_list<const char*> list) {
  QSet<QString> set;
  for (const char* code : list)
    set.insert(QString::fromLatin1(code));
  return set;
}

}  // namespace

QString name(ServerRegion region) {
  switch (region) {
    case ServerRegion::americas:
      return QStringLiteral("americas");
    case ServerRegion::europe:
      return QStringLiteral("europe");
    case ServerRegion::asiaPacific:
      return QStringLiteral("asiaPacific");
    case ServerRegion::other:
      return QStringLiteral("other");
  }
  // Reached only by a value outside the four enumerators, such as a cast integer; the result is
  // then a null string.
  return {};
}

ServerRegion of(const Server& server) {
  static const QHash<QString, ServerRegion> cities{
      {QStringLiteral("San Francisco"), ServerRegion::americas},
      {QStringLiteral("New York"), ServerRegion::americas},
      {QStringLiteral("Toronto"), ServerRegion::americas},
      {QStringLiteral("Atlanta"), ServerRegion::americas},
      {QStringLiteral("London"), ServerRegion::europe},
      {QStringLiteral("Amsterdam"), ServerRegion::europe},
      {QStringLiteral("Frankfurt"), ServerRegion::europe},
      {QStringLiteral("Singapore"), ServerRegion::asiaPacific},
      {QStringLiteral("Sydney"), ServerRegion::asiaPacific},
  };
  // The match is exact, case included: "London" gives europe whatever the country says, while
  // "london" goes on to the code sets.
  if (const auto city = cities.constFind(server.location); city != cities.cend()) return *city;

  static const QSet<QString> europe =
      codes({"AL", "AD", "AT", "BA", "BE", "BG", "BY", "CH", "CY", "CZ", "DE", "DK", "EE", "ES", "FI",
             "FR", "GB", "UK", "GR", "HR", "HU", "IE", "IS", "IT", "LI", "LT", "LU", "LV", "MC", "MD",
             "ME", "MK", "MT", "NL", "NO", "PL", "PT", "RO", "RS", "RU", "SE", "SI", "SK", "SM", "UA"});
  static const QSet<QString> americas =
      codes({"AR", "BO", "BR", "CA", "CL", "CO", "CR", "CU", "DO", "EC", "GT", "HN",
             "JM", "MX", "NI", "PA", "PE", "PR", "PY", "SV", "US", "UY", "VE"});
  static const QSet<QString> asiaPacific =
      codes({"AU", "BD", "CN", "HK", "ID", "IN", "JP", "KH", "KR", "KZ", "LK",
             "MN", "MY", "NP", "NZ", "PH", "PK", "SG", "TH", "TW", "VN"});
  const QString code = Server::codeOf(server.country);
  // No code stands in two of the sets, so the order of these three tests does not change the
  // result. Both "GB" and "UK" are listed.
  if (europe.contains(code)) return ServerRegion::europe;
  if (americas.contains(code)) return ServerRegion::americas;
  if (asiaPacific.contains(code)) return ServerRegion::asiaPacific;
  return ServerRegion::other;
}

}  // namespace zelmor::server_region

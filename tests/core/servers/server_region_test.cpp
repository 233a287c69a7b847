/*
 * Checks how a server is placed in a region. Nine city names decide first, compared exactly;
 * otherwise the country field is reduced to a code and looked up in three sets, and a code in none
 * of them, or no code, gives "other". One test covers the order of these steps, the other walks
 * through the full sets.
 */
#include "core/servers/server_region.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace zelmor {

// Prints the member by name when an expectation fails.
void PrintTo(ServerRegion value, std::ostream* out) {
  *out << server_region::name(value).toStdString();
}

}  // namespace zelmor

namespace {

using zelmor::Server;
using zelmor::ServerRegion;
namespace server_region = zelmor::server_region;

// Reads the texts as UTF-8 because one country name in the table is not ASCII. The fields are set
// directly, without the JSON parsing.
Server at(const char* location, const char* country) {
  Server server;
  server.location = QString::fromUtf8(location);
  server.country = QString::fromUtf8(country);
  return server;
}

// The first rows pair a city with a country of another region or none, so they pass only if the
// city is asked first. "Sydney " with its trailing space is no longer the named city and goes by
// "US", whereas " kz " still works, since the country is trimmed and the city is not.
TEST(ServerRegion, TheNineCitiesFirstThenTheCountryCode) {
  const struct {
    const char* location;
    const char* country;
    ServerRegion region;
  } cases[] = {
      // The named cities, whatever the country field says.
      {"Sydney", "Germany", ServerRegion::asiaPacific},
      {"Singapore", "", ServerRegion::asiaPacific},
      {"Toronto", "RU", ServerRegion::americas},
      {"San Francisco", "JP", ServerRegion::americas},
      {"New York", "", ServerRegion::americas},
      {"Atlanta", "FR", ServerRegion::americas},
      {"London", "US", ServerRegion::europe},
      {"Amsterdam", "AU", ServerRegion::europe},
      {"Frankfurt", "Japan", ServerRegion::europe},
      // Compared exactly: anything else goes by the country.
      {"sydney", "Germany", ServerRegion::europe},
      {"Sydney ", "US", ServerRegion::americas},
      {"New York City", "Japan", ServerRegion::asiaPacific},
      // Codes and country names, raised by the server model.
      {"Berlin", "de", ServerRegion::europe},
      {"Manchester", "United Kingdom", ServerRegion::europe},
      {"Leeds", "uk", ServerRegion::europe},
      {"Moscow", "ru", ServerRegion::europe},
      {"Montreal", "Canada", ServerRegion::americas},
      {"San Juan", "PR", ServerRegion::americas},
      {"Seoul", "South Korea", ServerRegion::asiaPacific},
      {"Almaty", " kz ", ServerRegion::asiaPacific},
      // Outside the three sets, or no code at all.
      {"Istanbul", "Türkiye", ServerRegion::other},
      {"Dubai", "AE", ServerRegion::other},
      {"Johannesburg", "ZA", ServerRegion::other},
      {"Atlantis", "Atlantis", ServerRegion::other},
      {"Nowhere", "", ServerRegion::other},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.location) + " / " + row.country);
    EXPECT_EQ(server_region::of(at(row.location, row.country)), row.region);
  }
}

TEST(ServerRegion, EveryCodeOfTheThreeSets) {
  const struct {
    const char* codes;
    int count;
    ServerRegion region;
  } sets[] = {
      {"AL AD AT BA BE BG BY CH CY CZ DE DK EE ES FI FR GB UK GR HR HU IE IS IT LI LT LU LV MC MD ME MK MT "
       "NL "
       "NO PL PT RO RS RU SE SI SK SM UA",
       45, ServerRegion::europe},
      {"AR BO BR CA CL CO CR CU DO EC GT HN JM MX NI PA PE PR PY SV US UY VE", 23, ServerRegion::americas},
      {"AU BD CN HK ID IN JP KH KR KZ LK MN MY NP NZ PH PK SG TH TW VN", 21, ServerRegion::asiaPacific},
  };
  for (const auto& set : sets) {
    // The sets are joined from adjacent literals, so a missing space at a seam would fuse two
    // codes; the count catches that, as well as a dropped code.
    const QStringList codes = QString::fromLatin1(set.codes).split(QLatin1Char(' '));
    EXPECT_EQ(codes.size(), set.count);
    for (const QString& code : codes) {
      SCOPED_TRACE(code.toStdString());
      // "Elsewhere" is none of the nine cities, so the code alone decides. The temporary bytes
      // live until the whole expression ends, after at() has copied them into a QString.
      EXPECT_EQ(server_region::of(at("Elsewhere", code.toLatin1().constData())), set.region);
      EXPECT_EQ(server_region::of(at("Elsewhere", code.toLower().toLatin1().constData())), set.region);
    }
  }
  const char* names[] = {"americas", "europe", "asiaPacific", "other"};
  // Pins the order of the members as well as their names, since the casts run from 0 to 3.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(server_region::name(static_cast<ServerRegion>(i)), QLatin1String(names[i]));
}

}  // namespace

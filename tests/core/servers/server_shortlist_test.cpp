/*
 * Checks the favourite and recent locations that are kept in the preferences. A test writes a
 * preference file, loads it through start(), changes a list through a server, and compares both
 * the list in memory and the file on disk. The lists hold location names, not hosts, so every
 * server of a city shares its entry. Preferences and shortlist are static, which is why start()
 * must reload both in order.
 */
#include "core/servers/server_shortlist.h"

#include <gtest/gtest.h>

#include <QFile>
#include <nlohmann/json.hpp>

#include "core/platform/preferences.h"
#include "tests/core/app_test_folder.h"

namespace {

using zelmor::Preferences;
using zelmor::Server;
using zelmor::ServerPtr;
using zelmor::ServerShortlist;
using Json = nlohmann::ordered_json;

ServerPtr at(const char* host, const char* location) {
  auto server = std::make_shared<Server>();
  server->hostname = QString::fromLatin1(host);
  server->location = QString::fromLatin1(location);
  return server;
}

// Reduces servers to host names, so that a comparison covers order as well as content.
QStringList hosts(const std::vector<ServerPtr>& servers) {
  QStringList names;
  for (const ServerPtr& server : servers)
    names << server->hostname;
  return names;
}

// The shortlist over a preference file that an earlier run left.
class ServerShortlistTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(_dir.isValid()); }
  // The lists are static and would otherwise reach the next test.
  void TearDown() override { ServerShortlist::resetForTesting(); }

  void start(const Json& stored) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(stored.dump()));
    // Closed before loading, so the buffered text is on disk when Preferences reads it.
    file.close();
    Preferences::load(path());
    // Drops the lists of an earlier start() in the same test; the load that follows must come
    // after Preferences::load, whose values it takes.
    ServerShortlist::resetForTesting();
    ServerShortlist::load();
  }

  // Reads the file itself, not the loaded preferences, so it shows that a change was written out.
  // A missing key or file gives null, which differs from an empty list.
  Json stored(const char* key) const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Json::parse(file.readAll().toStdString()).value(key, Json());
  }

  QString path() const { return _dir.filePath(QStringLiteral("stored.json")); }

  zelmor::testing::AppTestFolder _dir;
};

TEST_F(ServerShortlistTest, LoadsBothListsAndReadsAbsentOrOtherTypesAsEmpty) {
  start({{"servers.favorites", {"Berlin", "Tokyo"}}, {"servers.recents", {"Paris"}}});
  EXPECT_EQ(ServerShortlist::favorites(), (QStringList{QStringLiteral("Berlin"), QStringLiteral("Tokyo")}));
  EXPECT_EQ(ServerShortlist::recents(), QStringList{QStringLiteral("Paris")});
  // The second start also shows that "Paris" does not linger: a text in place of a list and an
  // absent key both read as empty.
  start({{"servers.favorites", "Berlin"}});
  EXPECT_TRUE(ServerShortlist::favorites().isEmpty());
  EXPECT_TRUE(ServerShortlist::recents().isEmpty());
}

// The used location is taken out wherever it stands, put first, and the list cut to three: A B C D
// E with D used becomes D A B C E and is stored as D A B.
TEST_F(ServerShortlistTest, UsedPutsTheLocationFirstOnceAndKeepsThree) {
  const struct {
    const char* name;
    std::vector<const char*> before;
    const char* used;
    std::vector<const char*> after;
  } cases[] = {
      {"into an empty list", {}, "Berlin", {"Berlin"}},
      {"the second moves first", {"Berlin", "Paris", "Tokyo"}, "Paris", {"Paris", "Berlin", "Tokyo"}},
      {"the first stays", {"Berlin", "Paris"}, "Berlin", {"Berlin", "Paris"}},
      {"a fourth drops the oldest", {"Berlin", "Paris", "Tokyo"}, "Oslo", {"Oslo", "Berlin", "Paris"}},
      {"an over-long stored list is cut", {"A", "B", "C", "D", "E"}, "D", {"D", "A", "B"}},
      {"every stored duplicate goes", {"Paris", "Berlin", "Paris"}, "Paris", {"Paris", "Berlin"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // An explicit array, because a default Json is null and the empty row would not store a list.
    Json before = Json::array();
    for (const char* location : row.before)
      before.push_back(location);
    start({{"servers.recents", before}});
    ServerShortlist::used(*at("h.example", row.used));
    QStringList expected;
    Json after = Json::array();
    for (const char* location : row.after) {
      expected << QString::fromLatin1(location);
      after.push_back(location);
    }
    EXPECT_EQ(ServerShortlist::recents(), expected);
    EXPECT_EQ(stored("servers.recents"), after);
  }
}

// Unlike the recents, favourites have no limit and keep their order; a new one goes to the end.
TEST_F(ServerShortlistTest, ToggleFavoriteRemovesEveryOccurrenceOrAppends) {
  const struct {
    const char* name;
    std::vector<const char*> before;
    const char* toggled;
    std::vector<const char*> after;
  } cases[] = {
      {"a favourite goes", {"Berlin", "Paris"}, "Berlin", {"Paris"}},
      {"every occurrence of it", {"Paris", "Berlin", "Paris"}, "Paris", {"Berlin"}},
      {"another is appended at the end", {"Berlin", "Paris"}, "Tokyo", {"Berlin", "Paris", "Tokyo"}},
      {"without a limit", {"A", "B", "C", "D"}, "E", {"A", "B", "C", "D", "E"}},
      {"the last one goes", {"Berlin"}, "Berlin", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Json before = Json::array();
    for (const char* location : row.before)
      before.push_back(location);
    start({{"servers.favorites", before}});
    const ServerPtr server = at("h.example", row.toggled);
    const bool was = ServerShortlist::isFavorite(*server);
    ServerShortlist::toggleFavorite(*server);
    // Comparing with the earlier answer covers adding and removing with the same line.
    EXPECT_NE(ServerShortlist::isFavorite(*server), was);
    // Stays an array when nothing is left: removing the last favourite must store [] and not drop
    // the key.
    Json after = Json::array();
    for (const char* location : row.after)
      after.push_back(location);
    EXPECT_EQ(stored("servers.favorites"), after);
  }
}

// Paris comes first with both servers, Atlantis has none and adds nothing, then Berlin, then Tokyo
// from the recents. Paris is not repeated as a recent, Oslo has no server, and London is in
// neither list. Within a city the servers keep their incoming order.
TEST_F(ServerShortlistTest, YoursListsFavouritesThenOtherRecentsEachWithAllItsServers) {
  start({{"servers.favorites", {"Paris", "Atlantis", "Berlin"}},
         {"servers.recents", {"Tokyo", "Paris", "Oslo"}}});
  const std::vector<ServerPtr> servers{at("ber1", "Berlin"), at("par1", "Paris"), at("tyo1", "Tokyo"),
                                       at("ber2", "Berlin"), at("par2", "Paris"), at("lon1", "London")};
  EXPECT_EQ(hosts(ServerShortlist::yours(servers)),
            (QStringList{QStringLiteral("par1"), QStringLiteral("par2"), QStringLiteral("ber1"),
                         QStringLiteral("ber2"), QStringLiteral("tyo1")}));
  // Favourite by location: another server of a favourite city counts too.
  EXPECT_TRUE(ServerShortlist::isFavorite(*at("par9", "Paris")));
  EXPECT_FALSE(ServerShortlist::isFavorite(*at("tyo1", "Tokyo")));
  start({});
  EXPECT_TRUE(ServerShortlist::yours(servers).empty());
}

}  // namespace

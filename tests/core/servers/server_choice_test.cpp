/*
 * Checks how a stored kind and a selected city together give the server choice, which is either
 * the fastest server or a city. The first tests cover the plain rule and equality; the store tests
 * run it over a real preference file, where the kind is cached on loading and the city is passed
 * in by the caller with each query. The location held for the fastest choice is stored separately
 * and survives a restart.
 */
#include "core/servers/server_choice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <nlohmann/json.hpp>

#include "core/platform/preferences.h"
#include "core/servers/server_catalog.h"
#include "tests/core/app_test_folder.h"

namespace {

using zelmor::CityChoice;
using zelmor::FastestChoice;
using zelmor::Preferences;
using zelmor::Server;
using zelmor::ServerChoice;
using Json = nlohmann::ordered_json;

// Keeps a missing value apart from an empty one: null gives no value, while an empty text stays a
// value and is tested as an unknown kind.
std::optional<QString> text(const char* value) {
  return value ? std::optional<QString>(QString::fromLatin1(value)) : std::nullopt;
}

TEST(ServerChoice, ResolveByKindAndCity) {
  // A city kind without a city falls back to fastest. A missing or unknown kind follows the city:
  // chosen if there is one, else fastest. The capitalised Fastest counts as unknown, because kinds
  // are compared exactly.
  const struct {
    const char* kind;  // null: none stored
    const char* city;  // null: none selected
    ServerChoice choice;
  } cases[] = {
      {"fastest", "Berlin", FastestChoice{}},
      {"fastest", nullptr, FastestChoice{}},
      {"city", "Berlin", CityChoice{QStringLiteral("Berlin")}},
      {"city", nullptr, FastestChoice{}},
      {nullptr, "Berlin", CityChoice{QStringLiteral("Berlin")}},
      {nullptr, nullptr, FastestChoice{}},
      {"Fastest", "Berlin", CityChoice{QStringLiteral("Berlin")}},
      {"", nullptr, FastestChoice{}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.kind ? row.kind : "(none)") + " / " + (row.city ? row.city : "(none)"));
    EXPECT_EQ(ServerChoice::resolve(text(row.kind), text(row.city)), row.choice);
  }
}

TEST(ServerChoice, FastestChoicesAreAllEqualCityChoicesByLocation) {
  EXPECT_EQ(ServerChoice(FastestChoice{}), ServerChoice());
  EXPECT_EQ(ServerChoice(CityChoice{QStringLiteral("Oslo")}),
            ServerChoice(CityChoice{QStringLiteral("Oslo")}));
  EXPECT_NE(ServerChoice(CityChoice{QStringLiteral("Oslo")}),
            ServerChoice(CityChoice{QStringLiteral("Bergen")}));
  // A city choice with a null name is still a city choice; the kind is compared, not just the
  // location.
  EXPECT_NE(ServerChoice(CityChoice{QString()}), ServerChoice(FastestChoice{}));
  EXPECT_TRUE(ServerChoice().isFastest());
  EXPECT_EQ(ServerChoice().location(), std::nullopt);
  EXPECT_EQ(ServerChoice(CityChoice{QStringLiteral("Oslo")}).location(), QStringLiteral("Oslo"));
}

// The stored kind over a preference file that an earlier run left.
class ServerChoiceStoreTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(_dir.isValid()); }
  // Both classes keep static state that would otherwise leak into the next test.
  void TearDown() override {
    ServerChoice::resetForTesting();
    zelmor::ServerCatalog::resetForTesting();
  }

  // Imitates a program start. The file must be complete before the preferences read it, and the
  // cached kind is dropped before the catalogue's load fills it anew.
  void start(const Json& stored) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(stored.dump()));
    file.close();
    Preferences::load(path());
    ServerChoice::resetForTesting();
    zelmor::ServerCatalog::load();  // loads the cached kind
  }

  // Reads the file itself and not the preferences, so it proves that a value reached the disk. A
  // missing file or key gives a null value.
  Json stored(const char* key) const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Json::parse(file.readAll().toStdString()).value(key, Json());
  }

  QString path() const { return _dir.filePath(QStringLiteral("stored.json")); }

  const std::optional<QString> berlin = QStringLiteral("Berlin");
  zelmor::testing::AppTestFolder _dir;
};

TEST_F(ServerChoiceStoreTest, NowUsesTheCachedKindAndCurrentReadsItAgain) {
  start({{"servers.choice", "fastest"}});
  EXPECT_EQ(ServerChoice::now(berlin), ServerChoice(FastestChoice{}));

  // Written behind the cache's back: `now` keeps the cached kind, `current` takes the new one.
  Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("city"));
  EXPECT_EQ(ServerChoice::now(berlin), ServerChoice(FastestChoice{}));
  // Reading the kind again also refreshes the cache, which is why the cached query agrees from
  // here on.
  EXPECT_EQ(ServerChoice::current(berlin), ServerChoice(CityChoice{*berlin}));
  EXPECT_EQ(ServerChoice::now(berlin), ServerChoice(CityChoice{*berlin}));
  Preferences::remove(QStringLiteral("servers.choice"));
  // Caches that no kind is stored. The next query passes a city and therefore gets it, by the rule
  // for a missing kind.
  EXPECT_EQ(ServerChoice::current(std::nullopt), ServerChoice(FastestChoice{}));
  EXPECT_EQ(ServerChoice::now(berlin), ServerChoice(CityChoice{*berlin}));

  // `store` keeps only the kind, cached and on disk.
  ServerChoice::store(FastestChoice{});
  EXPECT_EQ(stored("servers.choice"), "fastest");
  EXPECT_EQ(ServerChoice::now(berlin), ServerChoice(FastestChoice{}));
  // Tokyo is not kept: only the kind is written, so the query below answers with the Berlin it is
  // given.
  ServerChoice::store(CityChoice{QStringLiteral("Tokyo")});
  EXPECT_EQ(stored("servers.choice"), "city");
  EXPECT_EQ(ServerChoice::now(berlin), ServerChoice(CityChoice{*berlin}));

  start({{"servers.choice", "city"}});
  EXPECT_EQ(ServerChoice::now(std::nullopt), ServerChoice(FastestChoice{}));
  EXPECT_EQ(ServerChoice::now(berlin), ServerChoice(CityChoice{*berlin}));
}

TEST_F(ServerChoiceStoreTest, TheHeldFastestPickIsALocation) {
  start({});
  EXPECT_EQ(ServerChoice::heldFastest(), std::nullopt);
  Server server;
  server.hostname = QStringLiteral("ams1.example");
  server.location = QStringLiteral("Amsterdam");
  // Holds the location and not the hostname, so the pick does not depend on one particular server.
  ServerChoice::holdFastest(server);
  EXPECT_EQ(ServerChoice::heldFastest(), QStringLiteral("Amsterdam"));
  EXPECT_EQ(stored("servers.fastestHeld"), "Amsterdam");
  start({{"servers.fastestHeld", "Oslo"}});
  EXPECT_EQ(ServerChoice::heldFastest(), QStringLiteral("Oslo"));
}

}  // namespace

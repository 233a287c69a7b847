/*
 * Checks how one JSON entry of the server list becomes a Server. The three names are required and
 * their absence refuses the entry; endpoints and optional members are read one by one, so a faulty
 * one is dropped alone. The tests start from a complete entry built by serverWith() and change a
 * single member. Further tests cover the debug line for a refused AmneziaWG endpoint, the country
 * code, the demo catalogue, and the city name, which also depends on the loaded string tables.
 */
#include "core/servers/server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "l10n/strings.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_log_lines.h"

namespace {

using zelmor::Server;
using zelmor::Strings;
using Json = nlohmann::ordered_json;

const char* const vless = R"({"port":443,"uuid":"u","sni":"s.example","publicKey":"pk"})";
const char* const hysteria = R"({"port":8443,"password":"p"})";
const char* const awg = R"({"port":51820,"publicKey":"k"})";

// Builds a complete entry and changes one member. The value is JSON text, so a string needs its
// own quotes inside the literal; a null value removes the member.
Json serverWith(const char* member, const char* value) {
  Json object = {{"hostname", "fra1.example"}, {"country", "DE"}, {"location", "Frankfurt"}};
  object["vless"] = Json::parse(vless);
  object["hysteria2"] = Json::parse(hysteria);
  object["awg"] = Json::parse(awg);
  if (value)
    object[member] = Json::parse(value);
  else
    object.erase(member);
  return object;
}

TEST(Server, TheThreeNamesAreRequiredTexts) {
  // A missing name and a number in its place are refused alike, with a null result and not a
  // half-filled server.
  for (const char* member : {"hostname", "country", "location"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(Server::fromJson(serverWith(member, nullptr)), nullptr);
    EXPECT_EQ(Server::fromJson(serverWith(member, "7")), nullptr);
  }
  EXPECT_EQ(Server::fromJson(Json::parse("[]")), nullptr);
  const auto server = Server::fromJson(serverWith("flag", R"("/flags/de.png")"));
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->hostname, QStringLiteral("fra1.example"));
  EXPECT_EQ(server->country, QStringLiteral("DE"));
  EXPECT_EQ(server->location, QStringLiteral("Frankfurt"));
  EXPECT_EQ(server->flag, QStringLiteral("/flags/de.png"));
  EXPECT_TRUE(server->vless && server->hysteria2 && server->awg);
  EXPECT_FALSE(server->hidden);
  EXPECT_FALSE(server->load.has_value());
  EXPECT_FALSE(server->locationNames.has_value());
}

// Each row spoils one endpoint by a missing field, a wrong type or a refused extra key, and the
// other two must still be there.
TEST(Server, AFaultyEndpointCostsOnlyThatEndpoint) {
  const struct {
    const char* member;
    const char* value;
  } cases[] = {
      {"vless", R"({"port":443,"uuid":"u","publicKey":"pk"})"},  // no "sni"
      {"vless", R"("vless://x")"},
      {"hysteria2", R"({"port":"8443","password":"p"})"},
      {"hysteria2", "null"},
      {"awg", R"({"port":51820,"publicKey":"k","uapi":{"j-c":1}})"},
      {"awg", R"({"port":51820})"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.member) + " " + row.value);
    const auto server = Server::fromJson(serverWith(row.member, row.value));
    ASSERT_NE(server, nullptr);
    const std::string member = row.member;
    EXPECT_EQ(server->vless.has_value(), member != "vless");
    EXPECT_EQ(server->hysteria2.has_value(), member != "hysteria2");
    EXPECT_EQ(server->awg.has_value(), member != "awg");
  }
}

TEST(Server, ARefusedAmneziaWgEndpointLeavesOneDebugLineNamingTheServerAndTheKey) {
  const zelmor::testing::AppTestFolder log;
  ASSERT_TRUE(log.isValid());
  // The common start of each expected line, which names the server by its host.
  const std::string refused = R"([Server] "fra1.example": AmneziaWG endpoint refused )";
  // Longer than what the log line shows: of its 200 characters 64 remain, followed by an ellipsis.
  const std::string longKey(200, 'k');
  // The names are raw strings: in the JSON "\r\n" stands for real line breaks, in the expected
  // line for the four visible characters they are escaped to. The "i1" row has an accepted kind of
  // key but a line break in its value, and the line still names only the key.
  const struct {
    std::string awg;   // the "awg" member; empty: none
    std::string line;  // the one debug line; empty: none
  } cases[] = {
      {R"({"port":51820,"publicKey":"k","uapi":{"jc":4,"j-c":1}})", refused + R"(for its extra "j-c")"},
      {R"({"port":51820,"publicKey":"k","uapi":{"listen_port":1}})",
       refused + R"(for its extra "listen_port")"},
      {R"({"port":51820,"publicKey":"k","uapi":{"i1":"a\nendpoint=203.0.113.9:1"}})",
       refused + R"(for its extra "i1")"},
      // A key from the list reaches the line quoted, escaped and cut, never as a line of its own.
      {R"({"port":51820,"publicKey":"k","uapi":{"x\r\n2026-01-01 [app] forged":1}})",
       refused + R"(for its extra "x\r\n2026-01-01 [app] forged")"},
      {R"({"port":51820,"publicKey":"k","uapi":{")" + longKey + R"(":1}})",
       refused + "for its extra \"" + std::string(64, 'k') + "…\""},
      {R"({"port":51820})", refused + "(awg publicKey)"},
      {R"({"port":51820,"publicKey":"k","uapi":{"jc":4}})", ""},
      {"", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.awg);
    // The log keeps growing over the rows, so only the lines after this count belong to the
    // current one.
    const qsizetype before = zelmor::testing::appLogLines(QStringLiteral("print")).size();
    const auto server = Server::fromJson(serverWith("awg", row.awg.empty() ? nullptr : row.awg.c_str()));
    ASSERT_NE(server, nullptr);
    const QStringList lines = zelmor::testing::appLogLines(QStringLiteral("print")).mid(before);
    if (row.line.empty())
      EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    else
      EXPECT_EQ(lines, QStringList{QString::fromStdString(row.line)});
    // The endpoint is there exactly when one was given and nothing was logged about it.
    EXPECT_EQ(server->awg.has_value(), row.line.empty() && !row.awg.empty());
  }
}

// A load is accepted when cutting its fraction leaves 0 to 100: 100.7 gives 100 and -0.5 gives 0,
// while 101 and -1 give none. The 1e300 row matters because such a value does not fit an int and
// must be ruled out before conversion. "hidden" takes only a JSON true, not 1 or "yes".
TEST(Server, OptionalMembersReadOnTheirOwn) {
  const struct {
    const char* member;
    const char* value;
    std::optional<int> load;
    bool hidden;
  } cases[] = {
      {"load", "100.7", 100, false},
      {"load", "101", std::nullopt, false},
      {"load", "-1", std::nullopt, false},
      {"load", "0", 0, false},
      {"load", "42", 42, false},
      {"load", "-0.5", 0, false},
      {"load", "1e300", std::nullopt, false},
      {"load", R"("40")", std::nullopt, false},
      {"hidden", "true", std::nullopt, true},
      {"hidden", R"("yes")", std::nullopt, false},
      {"hidden", "1", std::nullopt, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.member) + " " + row.value);
    const auto server = Server::fromJson(serverWith(row.member, row.value));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->load, row.load);
    EXPECT_EQ(server->hidden, row.hidden);
  }
  EXPECT_FALSE(Server::fromJson(serverWith("flag", "3"))->flag.has_value());
  const auto names =
      Server::fromJson(serverWith("locationNames", R"({"de":"Frankfurt am Main","ru":"Франкфурт"})"));
  ASSERT_TRUE(names->locationNames.has_value());
  EXPECT_EQ(names->locationNames->at(QStringLiteral("ru")), QStringLiteral("Франкфурт"));
  // The names are taken whole or not at all: one value that is no text drops the valid German name
  // too.
  EXPECT_FALSE(Server::fromJson(serverWith("locationNames", R"({"de":"Frankfurt am Main","ru":5})"))
                   ->locationNames.has_value());
}

// Input is trimmed and compared without regard to case. Two letters pass as a code even when
// unknown, as "Xy" shows, except that "uk" becomes "GB"; longer text must be a known name, or the
// result is empty.
TEST(Server, CodeOfTakesCodesAndKnownNames) {
  const struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"  germany ", "DE"},
      {"uk", "GB"},
      {"UK", "GB"},
      {"de", "DE"},
      {"Xy", "XY"},
      {"Holland", "NL"},
      {"United States of America", "US"},
      {"TÜRKIYE", "TR"},
      {"Korea", "KR"},
      {"uae", "AE"},
      {"Atlantis", ""},
      {"", ""},
      {"d", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Server::codeOf(QString::fromUtf8(row.text)), QString::fromLatin1(row.code));
  }
  Server server;
  server.country = QStringLiteral("The Netherlands");
  EXPECT_EQ(server.countryCode(), QStringLiteral("NL"));
}

TEST(Server, EveryServerOfTheDemoCatalogueStandsWithTheEndpointsItOffers) {
  QFile file(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/servers.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json list = Json::parse(file.readAll().toStdString());
  ASSERT_TRUE(list.is_array());
  for (const Json& entry : list) {
    const std::string host = entry.value("hostname", "");
    SCOPED_TRACE(host);
    const auto server = Server::fromJson(entry);
    ASSERT_NE(server, nullptr);
    // Compares with the raw entry, so an endpoint that is listed but refused by the parser fails
    // here.
    EXPECT_EQ(server->vless.has_value(), entry.contains("vless"));
    EXPECT_EQ(server->hysteria2.has_value(), entry.contains("hysteria2"));
    EXPECT_EQ(server->awg.has_value(), entry.contains("awg"));
    // An unknown country name would give an empty code, so each entry must use a code or a known
    // name.
    EXPECT_EQ(server->countryCode().size(), 2);
  }
}

// Gives Strings its own folder with an English and a traditional Chinese table, so the results do
// not depend on the app's real texts.
class ServerCityTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_tables.isValid());
    write("en", R"({"place.Tokyo":"Tokyo in English"})");
    write("zh-Hant", R"({"place.Tokyo":"東京"})");
    // Comes after the tables are written and before a test loads a language, so that loading finds
    // them.
    Strings::resetForTesting(_tables.path());
  }
  // Turns Strings away from the temporary folder, which is deleted together with the fixture.
  void TearDown() override { Strings::resetForTesting(); }

  void write(const char* code, const char* table) {
    QFile file(_tables.filePath(QString::fromLatin1(code) + QStringLiteral(".json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(table);
  }

  // A null names argument leaves "locationNames" out, which is a different case from an empty
  // object.
  static QString cityOf(const char* location, const char* names) {
    Json object = serverWith("awg", awg);
    object["location"] = location;
    if (names) object["locationNames"] = Json::parse(names);
    return Server::fromJson(object)->cityName();
  }

  QTemporaryDir _tables;
};

// The table's place text wins over the server's own names. Among those the full language code
// comes first, then its base language, then English, and the plain location is last. For zh-Hant,
// an empty "zh" is skipped in favour of "en", and "ZH" does not match because the keys are
// compared by case.
TEST_F(ServerCityTest, ThePlaceTextThenTheServersNamesThenTheLocation) {
  // Loading is a coroutine; waiting here makes sure the language is set before the names are asked
  // for.
  QCoro::waitFor(Strings::load(QStringLiteral("zh-Hant")));
  EXPECT_EQ(cityOf("Tokyo", R"({"zh":"dong jing"})"), QStringLiteral("東京"));
  EXPECT_EQ(cityOf("Taipei", R"({"zh":"台北","en":"Taipei City"})"), QStringLiteral("台北"));
  EXPECT_EQ(cityOf("Taipei", R"({"zh-Hant":"臺北","zh":"台北"})"), QStringLiteral("臺北"));
  EXPECT_EQ(cityOf("Taipei", R"({"zh":"","en":"Taipei City"})"), QStringLiteral("Taipei City"));
  EXPECT_EQ(cityOf("Taipei", R"({"ZH":"x","de":"Taipeh"})"), QStringLiteral("Taipei"));
  EXPECT_EQ(cityOf("Taipei", "{}"), QStringLiteral("Taipei"));
  EXPECT_EQ(cityOf("Taipei", nullptr), QStringLiteral("Taipei"));

  // There is no table for this language, and the underscore form still leads to the "pt" name.
  QCoro::waitFor(Strings::load(QStringLiteral("pt_BR")));
  EXPECT_EQ(cityOf("Lisbon", R"({"pt":"Lisboa","en":"Lisbon!"})"), QStringLiteral("Lisboa"));
  EXPECT_EQ(cityOf("Tokyo", nullptr), QStringLiteral("Tokyo in English"));  // English table as fallback
}

}  // namespace

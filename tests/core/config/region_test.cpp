/*
 * Checks how Region settles on a country and which countries count as restricted. A stored
 * two-letter code comes first and the locale name is the fallback; refresh() asks the API and
 * stores a valid code unless it is told that a tunnel is up. Restriction combines built-in rules
 * with those of RemoteConfig. Both classes keep static state, so the tests write Preferences first
 * and then call load() to bring it in.
 */
#include "core/config/region.h"

#include "tests/core/config/api_fixture.h"

namespace {

using zelmor::Preferences;
using zelmor::Region;
using zelmor::RemoteConfig;

const QString countryKey = QStringLiteral("region.country");

class RegionTest : public zelmor::testing::ConfigApiFixture {
protected:
  // Stores a configuration holding just these region rules and loads it. Region itself is not
  // reloaded, so the country stays as it was.
  void withRegions(const char* regions) {
    Preferences::setText(QStringLiteral("remoteConfig"),
                         QStringLiteral(R"({"regions":%1})").arg(QString::fromLatin1(regions)));
    RemoteConfig::load();
  }
};

TEST_F(RegionTest, TheLocaleCountryWithDeprecatedCodesReplaced) {
  // The language, an encoding such as ".UTF-8" and a modifier such as "@latin" are stripped, and
  // either '_' or '-' separates the country. A numeric area like "419" passes here, though a
  // stored or received country must be two letters.
  const struct {
    const char* locale;
    std::optional<const char*> country;
  } cases[] = {
      {"de_DE", "DE"},
      {"de_DD", "DE"},
      {"my_BU", "MM"},
      {"fr_FX.UTF-8", "FR"},
      {"pt_TP", "TL"},
      {"ar_YD", "YE"},
      {"fr_ZR", "CD"},
      {"en-us", "US"},
      {"es_419", "419"},
      {"sr_RS@latin", "RS"},
      {"C", std::nullopt},
      {"en", std::nullopt},
      {"en.UTF-8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.locale);
    // No load() follows, so the new name has to take effect at the very next country() call.
    Region::setLocaleNameForTesting(QString::fromLatin1(row.locale));
    const std::optional<QString> expected =
        row.country ? std::optional<QString>(QString::fromLatin1(*row.country)) : std::nullopt;
    EXPECT_EQ(Region::country(), expected);
  }
  // The last row left an empty locale name, which gives no country, so "TR" can only come from the
  // store.
  Preferences::setText(countryKey, QStringLiteral("TR"));
  Region::load();
  EXPECT_EQ(Region::country(), QStringLiteral("TR"));  // the stored country comes first
}

TEST_F(RegionTest, ARefreshWithoutATunnelStoresTheCountry) {
  answer(R"({"ip":"203.0.113.7","countryCode":"de","city":"Berlin"})");
  // The code is turned to upper case on its way into Region and the preference, while the returned
  // answer keeps the "de" it was sent.
  const auto info = finish(Region::refresh());
  ASSERT_TRUE(info.value.has_value());
  EXPECT_EQ(info.value->countryCode, QStringLiteral("de"));  // as received
  EXPECT_EQ(Region::country(), QStringLiteral("DE"));
  EXPECT_EQ(Preferences::textValue(countryKey), QStringLiteral("DE"));
  // Comparing the whole list also proves that one request was enough and no further base was
  // asked.
  EXPECT_EQ(_http->sentUrls(), std::vector<QString>{firstBase + QStringLiteral("/connection")});
}

TEST_F(RegionTest, WithATunnelUpTheAnswerComesBackButTheCountryStays) {
  Preferences::setText(countryKey, QStringLiteral("RU"));
  Region::load();
  answer(R"({"ip":"198.51.100.1","countryCode":"NL"})");
  // The argument says that a tunnel is up. The API then sees the address of the tunnel's exit, so
  // "NL" says nothing about where the user is.
  const auto info = finish(Region::refresh(true));
  ASSERT_TRUE(info.value.has_value());
  EXPECT_EQ(info.value->countryCode, QStringLiteral("NL"));
  EXPECT_EQ(Region::country(), QStringLiteral("RU"));
  EXPECT_EQ(Preferences::textValue(countryKey), QStringLiteral("RU"));
}

// The two failures can be told apart: with no answer the error stays empty, with a malformed one
// it names the member. Neither touches the stored country.
TEST_F(RegionTest, NoAnswerAndAMalformedAnswerLeaveTheStoredCountry) {
  Preferences::setText(countryKey, QStringLiteral("FR"));
  Region::load();
  const auto none = finish(Region::refresh());  // every base refuses
  EXPECT_FALSE(none.value.has_value());
  EXPECT_TRUE(none.error.isEmpty());

  answer(R"({"ip":"203.0.113.7","countryCode":49})");
  const auto malformed = finish(Region::refresh());
  EXPECT_FALSE(malformed.value.has_value());
  EXPECT_EQ(malformed.error, QStringLiteral("connection: countryCode"));
  EXPECT_EQ(Preferences::textValue(countryKey), QStringLiteral("FR"));
}

TEST_F(RegionTest, OnlyTwoAsciiLettersAreTakenAsTheCountry) {
  Preferences::setText(countryKey, QStringLiteral("FR"));
  Region::load();
  // The doubled backslashes reach the JSON text as escapes, so the parser yields real line breaks.
  // "4E" and "DÉ" have the right length but fail on the digit and on the non-ASCII letter.
  for (const char* code : {"DE\\r\\nX-Evil: 1", "D\\nE", "DEU", "D", "", "4E", "D\\u00c9"}) {
    SCOPED_TRACE(code);
    answer(QByteArray(R"({"ip":"203.0.113.7","countryCode":")") + code + "\"}");
    const auto info = finish(Region::refresh());
    ASSERT_TRUE(info.value.has_value());  // the answer itself is fine; its country is not taken
    EXPECT_EQ(Region::country(), QStringLiteral("FR"));
    EXPECT_EQ(Preferences::textValue(countryKey), QStringLiteral("FR"));
  }
}

TEST_F(RegionTest, AStoredCountryThatIsNoCodeReadsAsAbsent) {
  // Stored before codes were checked: sent as it is, it would start a header of its own.
  Region::setLocaleNameForTesting(QStringLiteral("pl_PL"));
  // A rejected value does not leave the country empty: the lookup falls through to the locale,
  // here "pl_PL".
  for (const QString& stored : {QStringLiteral("DE\r\nX-Evil: 1"), QStringLiteral("DEU"), QString()}) {
    Preferences::setText(countryKey, stored);
    Region::load();
    EXPECT_EQ(Region::country(), QStringLiteral("PL"));
  }
  // Lower case alone does not disqualify a stored code; it is read as "TR".
  Preferences::setText(countryKey, QStringLiteral("tr"));
  Region::load();
  EXPECT_EQ(Region::country(), QStringLiteral("TR"));
}

TEST_F(RegionTest, RemoteRulesDecideWhichCountriesAreRestricted) {
  // Covers three ways a rule can act: "de" adds a block, "CN" lifts the built-in one, and "RU"
  // does not mention ikev2Blocked, so its built-in block stands. Case is ignored in both the
  // rule's key and the country asked for.
  withRegions(R"({"de":{"ikev2Blocked":true},"CN":{"ikev2Blocked":false},"RU":{"protocolOrder":["vless"]}})");
  const struct {
    const char* country;
    bool blocked;
  } cases[] = {{"ru", true},  {"RU", true},  {"de", true}, {"CN", false},
               {"cn", false}, {"FR", false}, {"", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.country);
    EXPECT_EQ(Region::blocksIKEv2(QString::fromLatin1(row.country)), row.blocked);
  }
}

TEST_F(RegionTest, RestrictedRussiaAndChina) {
  // An empty rule set leaves the built-in list in charge, under which RU and CN are restricted.
  withRegions("{}");
  const struct {
    std::optional<const char*> stored;
    bool restricted, russia, china;
  } cases[] = {{"RU", true, true, false},
               {"CN", true, false, true},
               {"DE", false, false, false},
               {std::nullopt, false, false, false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.stored.value_or("<none>"));
    if (row.stored)
      Preferences::setText(countryKey, QString::fromLatin1(*row.stored));
    else
      Preferences::remove(countryKey);
    Region::load();
    EXPECT_EQ(Region::isRestricted(), row.restricted);
    EXPECT_EQ(Region::isRussia(), row.russia);
    EXPECT_EQ(Region::isChina(), row.china);
  }
  Preferences::setText(countryKey, QStringLiteral("CN"));
  Region::load();
  // The country is still CN, yet isChina() turns false: it asks for the restriction as well as the
  // country. Since Region is not loaded again, the rules must be consulted at the time of the
  // call.
  withRegions(R"({"CN":{"ikev2Blocked":false}})");
  EXPECT_FALSE(Region::isRestricted());
  EXPECT_FALSE(Region::isChina());
}

}  // namespace

/*
 * Checks who an Audience lets through: how it is read from JSON, how versions compare, and how its
 * members and the time window decide a match. The fixture fixes the country to DE and the app
 * version to 2.5.0, so each row of a table depends only on the JSON it gives. matches() passes no
 * start or end; the window is tested by calling Audience::matches directly.
 */
#include "core/config/audience.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/app_info.h"
#include "core/config/region.h"
#include "core/platform/preferences.h"
#include "l10n/app_language.h"
#include "l10n/strings.h"
#include "tests/support/app_stores.h"

namespace {

using zelmor::AppInfo;
using zelmor::Audience;
using zelmor::Region;
using Json = nlohmann::ordered_json;

TEST(AudienceVersions, ComparesTheFirstThreeNumbers) {
  const struct {
    const char* a;
    const char* b;
    qint64 result;
  } cases[] = {
      {"2.5", "2.5", 0},   {"2.5", "2.5.0", 0},   {"2.4.9", "2.5", -1},  {"3", "2.9.9", 1},
      {"2.5.1", "2.5", 1}, {"2.5.0.9", "2.5", 0}, {"2.x.1", "2.0.1", 0}, {"", "0.0.0", 0},
      {"10.0", "9.0", 1},  {"2.5", "2.15", -10},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    EXPECT_EQ(Audience::compareVersions(QString::fromLatin1(row.a), QString::fromLatin1(row.b)), row.result);
  }
  // The true difference does not fit into 64 bits, so only the sign is checked: it must not wrap
  // round to a negative result.
  EXPECT_GT(Audience::compareVersions(QStringLiteral("9223372036854775807"),
                                      QStringLiteral("-9223372036854775807")),
            0);
}

TEST(AudienceParse, ListsDropNonTextsAndOtherTypesCountAsAbsent) {
  EXPECT_FALSE(Audience::fromJson(Json::parse("[]")));
  const auto audience = Audience::fromJson(Json::parse(
      R"({"premium":"yes","countries":["de",7,"FR"],"excludeCountries":"RU","languages":[],"minAppVersion":2})"));
  ASSERT_TRUE(audience);
  EXPECT_FALSE(audience->premium);
  // The 7 is dropped, and the texts keep their case as given.
  EXPECT_EQ(audience->countries, (QStringList{QStringLiteral("de"), QStringLiteral("FR")}));
  EXPECT_FALSE(audience->excludeCountries);
  // An empty list is kept as an empty list, which is not the same as an absent one.
  EXPECT_EQ(audience->languages, QStringList());
  EXPECT_FALSE(audience->minAppVersion);
}

class AudienceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    zelmor::Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    // Written before Region::load, so the country is known without asking anyone.
    zelmor::Preferences::setText(QStringLiteral("region.country"), QStringLiteral("DE"));
    Region::load();
    AppInfo::load(QStringLiteral("2.5.0"), 250);
  }
  void TearDown() override { zelmor::testing::resetAppStores(); }

  static bool matches(const char* audience) {
    return Audience::matches(Audience::fromJson(Json::parse(audience)), now, std::nullopt, std::nullopt);
  }

  static inline const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
  QTemporaryDir _dir;
};

TEST_F(AudienceTest, EachMemberNarrowsTheAudience) {
  const struct {
    const char* audience;
    bool matches;
  } cases[] = {
      {"{}", true},
      {R"({"premium":true})", true},
      {R"({"premium":false})", false},
      {R"({"countries":["de","fr"]})", true},
      {R"({"countries":["FR"]})", false},
      {R"({"countries":[]})", false},
      {R"({"excludeCountries":["de"]})", false},
      {R"({"excludeCountries":["RU","CN"]})", true},
      {R"({"languages":["EN"]})", true},
      {R"({"languages":["de","fr"]})", false},
      {R"({"minAppVersion":"2.5"})", true},
      {R"({"minAppVersion":"2.5.1"})", false},
      {R"({"minAppVersion":"2.4.9"})", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.audience);
    EXPECT_EQ(matches(row.audience), row.matches);
  }
}

TEST_F(AudienceTest, LanguagesMatchTheBaseOfTheAppLanguage) {
  // Waits for the choice to finish, as the checks below read the current language.
  QCoro::waitFor(zelmor::AppLanguage::choose(QStringLiteral("pt-BR")));
  ASSERT_EQ(zelmor::AppLanguage::current(), QStringLiteral("pt-BR"));
  // Both the base "pt" and the full "pt-br" match. Neither another region of the same base nor the
  // region on its own does.
  EXPECT_TRUE(matches(R"({"languages":["PT"]})"));
  EXPECT_TRUE(matches(R"({"languages":["pt-br"]})"));
  EXPECT_FALSE(matches(R"({"languages":["pt-PT","br"]})"));
}

TEST_F(AudienceTest, WithoutACountryNoCountryListMatches) {
  Region::resetForTesting();
  // The country is gone after the reset, and the locale "C" names none to fall back on.
  Region::setLocaleNameForTesting(QStringLiteral("C"));
  EXPECT_FALSE(matches(R"({"countries":["DE"]})"));
  // An unknown country cannot be on the excluded list, so the exclusion lets it through.
  EXPECT_TRUE(matches(R"({"excludeCountries":["DE"]})"));
}

TEST_F(AudienceTest, TheWindowStartsInclusiveAndEndsExclusiveWithOrWithoutAudience) {
  const QDateTime before = now.addSecs(-1);
  const QDateTime after = now.addSecs(1);
  // A start equal to now is already inside the window, while an end equal to now, as two lines
  // down, is outside.
  EXPECT_TRUE(Audience::matches(std::nullopt, now, now, after));
  EXPECT_FALSE(Audience::matches(std::nullopt, now, after, std::nullopt));
  EXPECT_FALSE(Audience::matches(std::nullopt, now, before, now));
  EXPECT_TRUE(Audience::matches(std::nullopt, now, std::nullopt, after));
  // An audience without limits does not lift the window: the end has been reached, so there is no
  // match.
  EXPECT_FALSE(Audience::matches(Audience{}, now, std::nullopt, now));
}

}  // namespace

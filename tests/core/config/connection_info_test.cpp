/*
 * Parses JSON literals through ConnectionInfo::fromJson and checks both sides of its result: a
 * value with typed members, or no value and an error naming the member at fault. The second half
 * fills objects by hand, because flag() and place() work from the country code, city and country
 * alone.
 */
#include "core/config/connection_info.h"

#include <gtest/gtest.h>

namespace {

using zelmor::ConnectionInfo;
using Json = nlohmann::ordered_json;

TEST(ConnectionInfo, IpIsRequiredAndEveryOtherMemberKeepsItsType) {
  const auto full = ConnectionInfo::fromJson(Json::parse(
      R"({"ip":"203.0.113.7","city":"Berlin","country":"Germany","countryCode":"de","isp":"ISP","latitude":52,"longitude":13.4,"other":[1]})"));
  ASSERT_TRUE(full.value.has_value()) << full.error.toStdString();
  EXPECT_EQ(full.value->ip, QStringLiteral("203.0.113.7"));
  EXPECT_EQ(full.value->countryCode, QStringLiteral("de"));
  // The answer holds 52 without a fraction, so an integer number has to be accepted and widened to
  // a double.
  EXPECT_EQ(full.value->latitude, 52.0);
  EXPECT_EQ(full.value->longitude, 13.4);
  EXPECT_EQ(full.value->place(), QStringLiteral("Berlin, Germany"));

  // A member that is present with the wrong type fails the whole parse, and null counts as a wrong
  // type, not as absent.
  const struct {
    const char* answer;
    const char* error;
  } faults[] = {
      {R"({"city":"Berlin"})", "connection: ip"},
      {R"({"ip":7})", "connection: ip"},
      {R"({"ip":"1.2.3.4","city":5})", "connection: city"},
      {R"({"ip":"1.2.3.4","countryCode":null})", "connection: countryCode"},
      {R"({"ip":"1.2.3.4","latitude":"52"})", "connection: latitude"},
      {R"(["1.2.3.4"])", "connection: not an object"},
  };
  for (const auto& row : faults) {
    SCOPED_TRACE(row.answer);
    const auto parsed = ConnectionInfo::fromJson(Json::parse(row.answer));
    EXPECT_FALSE(parsed.value.has_value());
    EXPECT_EQ(parsed.error, QString::fromLatin1(row.error));
  }
}

// A letter becomes U+1F1E6 plus its distance from 'A': 'U' is 20 further, giving U+1F1FA, and 'S'
// is 18 further, giving U+1F1F8.
TEST(ConnectionInfo, FlagAndPlace) {
  const struct {
    std::optional<const char*> code;
    const char32_t* flag;
  } cases[] = {{"us", U"\U0001F1FA\U0001F1F8"},
               {"DE", U"\U0001F1E9\U0001F1EA"},
               {"USA", U""},
               {"", U""},
               {std::nullopt, U""}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.code.value_or("<none>"));
    ConnectionInfo info;
    if (row.code) info.countryCode = QString::fromLatin1(*row.code);
    EXPECT_EQ(info.flag(), QString::fromUcs4(row.flag));
  }
  ConnectionInfo info;
  EXPECT_FALSE(info.place());
  // A city that is set but empty counts as missing, so no stray comma precedes the country.
  info.city = QString();
  info.country = QStringLiteral("Germany");
  EXPECT_EQ(info.place(), QStringLiteral("Germany"));
  info.city = QStringLiteral("Berlin");
  info.country.reset();
  EXPECT_EQ(info.place(), QStringLiteral("Berlin"));
}

}  // namespace

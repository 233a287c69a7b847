/*
 * Checks how the update section of a server's answer becomes an optional UpdateInfo. The tests
 * hand JSON text to UpdateInfo::from, mostly through a helper that wraps it as the "windows"
 * member, and look at the fields or at the missing offer. A bad member costs only itself: an offer
 * remains as long as one of the two build numbers can be read.
 */
#include "core/update/update_info.h"

#include <gtest/gtest.h>

namespace {

using zelmor::UpdateInfo;
using Json = nlohmann::ordered_json;

std::optional<UpdateInfo> offer(const char* windows) {
  return UpdateInfo::from(Json::parse(std::string(R"({"windows":)") + windows + "}"));
}

// Fractions are cut towards zero, so 412.9 gives 412 and -3.5 gives -3, where rounding down would
// give -4. The hash is lowered, and mirrors that are not strings drop out while the others keep
// their order.
TEST(UpdateInfoTest, ReadsEveryMemberWithItsForm) {
  const std::optional<UpdateInfo> info = offer(
      R"({"latestBuild":412.9,"minBuild":-3.5,"latestVersion":"2.6","url":"https://a/x.exe",
          "mirrors":["https://b/x.exe",7,null,"http://c/x.exe"],"sha256":"ABCdef","size":1000.7,
          "page":"https://a/news"})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->latestBuild, 412);
  EXPECT_EQ(info->minBuild, -3);
  EXPECT_EQ(info->latestVersion, QStringLiteral("2.6"));
  EXPECT_EQ(info->url, QStringLiteral("https://a/x.exe"));
  EXPECT_EQ(info->mirrors,
            (QStringList{QStringLiteral("https://b/x.exe"), QStringLiteral("http://c/x.exe")}));
  EXPECT_EQ(info->sha256, QStringLiteral("abcdef"));
  EXPECT_EQ(info->size, 1000);
  EXPECT_EQ(info->page, QStringLiteral("https://a/news"));
}

// The range is that of qint64: 9223372036854775807 is its largest value and passes, while
// 18446744073709551615 and -9.3e18 lie outside and count as absent. An unreadable build reads as 0
// if the other one still makes an offer.
TEST(UpdateInfoTest, MembersOfAnotherTypeOrOutOfRangeCountAsAbsent) {
  struct Case {
    const char* windows;
    bool offered;
    qint64 latest;
    qint64 minimum;
  };
  const Case cases[] = {
      {R"({"minBuild":411})", true, 0, 411},
      {R"({"latestBuild":"412"})", false, 0, 0},
      {R"({"latestBuild":true,"minBuild":5})", true, 0, 5},
      {R"({"latestBuild":1e300})", false, 0, 0},
      {R"({"latestBuild":18446744073709551615})", false, 0, 0},
      {R"({"latestBuild":9223372036854775807})", true, 9223372036854775807, 0},
      {R"({"latestBuild":-9.3e18})", false, 0, 0},
      {R"({"latestBuild":null,"minBuild":[1]})", false, 0, 0},
      {R"({"latestBuild":412,"url":5,"mirrors":"https://x","sha256":{},"size":"9","page":false})", true, 412,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    const std::optional<UpdateInfo> info = offer(c.windows);
    ASSERT_EQ(info.has_value(), c.offered);
    if (!info) continue;
    EXPECT_EQ(info->latestBuild, c.latest);
    EXPECT_EQ(info->minBuild, c.minimum);
  }
  const std::optional<UpdateInfo> mistyped =
      offer(R"({"latestBuild":412,"url":5,"mirrors":"https://x","sha256":{},"size":"9","page":false})");
  ASSERT_TRUE(mistyped);
  EXPECT_FALSE(mistyped->url || mistyped->sha256 || mistyped->size || mistyped->page);
  EXPECT_TRUE(mistyped->mirrors.isEmpty());
}

TEST(UpdateInfoTest, NoOfferWithoutAnUpdateObjectHoldingAWindowsObject) {
  EXPECT_FALSE(UpdateInfo::from(std::nullopt));
  for (const char* section : {R"([])", R"({})", R"({"windows":[1]})", R"({"windows":"x"})",
                              R"({"windows":{}})", R"({"mac":{"latestBuild":5}})"}) {
    SCOPED_TRACE(section);
    EXPECT_FALSE(UpdateInfo::from(Json::parse(section)));
  }
}

}  // namespace

/*
 * Checks how spans of time are written, rounded and read back from text.
 */
#include "service/common/duration.h"

#include <vector>

#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace std::chrono_literals;

// Once a unit is shown, the smaller ones follow even when zero: 3600 s is `1h0m0s`. Hours are the
// largest unit, so 90000 s is `25h0m0s`.
TEST(Duration, TextLeavesOutLeadingZeroUnits) {
  const std::vector<std::pair<std::chrono::seconds, std::string>> cases = {
      {0s, "0s"},        {12s, "12s"},        {45s, "45s"},      {60s, "1m0s"},
      {125s, "2m5s"},    {240s, "4m0s"},      {3600s, "1h0m0s"}, {3607s, "1h0m7s"},
      {3723s, "1h2m3s"}, {90000s, "25h0m0s"}, {-12s, "-12s"},
  };
  for (const auto& [span, text] : cases)
    EXPECT_EQ(durationText(span), text) << span.count();
}

TEST(Duration, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(roundToSeconds(400ms), 0s);
  EXPECT_EQ(roundToSeconds(499999999ns), 0s);
  EXPECT_EQ(roundToSeconds(500ms), 1s);
  // Rounding halves to even would give 2 s here, and rounding them up would give -1 s for the next
  // case.
  EXPECT_EQ(roundToSeconds(2500ms), 3s);
  EXPECT_EQ(roundToSeconds(-1500ms), -2s);
  // This one cuts off: 1999.999 ms stays 1999.
  EXPECT_EQ(wholeMilliseconds(1999999us), 1999);
}

TEST(Duration, ParsesTimingOverrides) {
  EXPECT_EQ(parseDuration("250ms"), std::chrono::nanoseconds(250ms));
  EXPECT_EQ(parseDuration("1.5s"), std::chrono::nanoseconds(1500ms));
  EXPECT_EQ(parseDuration("2m"), std::chrono::nanoseconds(120s));
  EXPECT_EQ(parseDuration("1h"), std::chrono::nanoseconds(3600s));
  EXPECT_EQ(parseDuration("10us"), std::chrono::nanoseconds(10us));
  // A number needs a unit and a unit needs a number; signs, exponents and days are refused.
  for (const char* bad : {"", "5", "ms", "5d", "-1s", "1.2.3s", "1e3s"})
    EXPECT_EQ(parseDuration(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace brenvik

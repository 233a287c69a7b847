/*
 * Checks the helpers that turn values into text: quoting, escaping, padding, lower-casing, lists,
 * numbers, byte sizes and timestamps. Most tests compare inputs with exact expected texts. The
 * timestamp test also changes the time zone of the process, through an object that restores it at
 * the end of its scope.
 */
#include "service/common/text_format.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

#include "service/common/ip_prefix.h"

namespace brenvik {
namespace {

struct QuoteCase {
  std::string input;
  std::string quoted;
};

TEST(TextFormat, QuoteEscapesLikeTheServiceTexts) {
  const std::vector<QuoteCase> cases = {
      {"", R"("")"},
      {"Zelmor", R"("Zelmor")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\tc\rd\a\b\f\v", R"("a\nb\tc\rd\a\b\f\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[31m\x7f", R"("\x1b[31m\x7f")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},  // printable characters stay
      {"bad\xFFte", R"("bad\xffte")"},
      {"cut\xE2\x82", R"("cut\xe2\x82")"},
      {"\xC2\xA0nbsp", R"("\u00a0nbsp")"},
      {"line\xE2\x80\xA8sep", R"("line\u2028sep")"},
      {"\xEF\xBB\xBF"
       "bom",
       R"("\ufeffbom")"},
      {"\xF3\xB0\x80\x80", R"("\U000f0000")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quote(c.input), c.quoted) << c.input;
}

// Unlike quote, escapeControls leaves quotes, backslashes and the no-break space alone. It does
// escape U+0085, U+2028 and U+2029, which can count as line breaks too.
TEST(TextFormat, EscapeControlsKeepsClientTextOnOneLine) {
  // The input with a nul byte states its length, 13, because a plain literal would end at the nul.
  const std::pair<std::string, std::string> table[] = {
      {"plain caf\xC3\xA9 \"quoted\" C:\\dir", "plain caf\xC3\xA9 \"quoted\" C:\\dir"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0bell\x07"
                   "del\x7f",
                   13),
       "nul\\x00bell\\x07del\\x7f"},
      {"next\xC2\x85line\xE2\x80\xA8para\xE2\x80\xA9", "next\\u0085line\\u2028para\\u2029"},
      {"\xC2\xA0kept \xE2\x80\x94 kept", "\xC2\xA0kept \xE2\x80\x94 kept"},
  };
  for (const auto& [text, escaped] : table)
    EXPECT_EQ(escapeControls(text), escaped) << text;
}

TEST(TextFormat, WidthsCountCharactersNotBytes) {
  EXPECT_EQ(padRight("ab", 5), "ab   ");
  EXPECT_EQ(padLeft("ab", 5), "   ab");
  // Five bytes but three characters, so two spaces are still needed to reach width 5.
  EXPECT_EQ(padRight("\xC3\xA9t\xC3\xA9", 5), "\xC3\xA9t\xC3\xA9  ");
  // The width is a minimum: longer text is not cut.
  EXPECT_EQ(padRight("longer than width", 4), "longer than width");
  EXPECT_EQ(padLeft("", 2), "  ");
}

TEST(TextFormat, AsciiLowerChangesOnlyAsciiLetters) {
  // The neighbours of both letter ranges stay, and so does every byte of a UTF-8 sequence.
  EXPECT_EQ(asciiLower("Zelmor VPN @AZ[`az{"), "zelmor vpn @az[`az{");
  // The last character is the Kelvin sign, which full Unicode rules would turn into a plain k.
  EXPECT_EQ(asciiLower("\xC3\x84RGER \xE2\x84\xAA"), "\xC3\x84rger \xE2\x84\xAA");
  EXPECT_EQ(asciiLower(""), "");
  EXPECT_EQ(asciiLower('Q'), 'q');
  EXPECT_EQ(asciiLower('\xC4'), '\xC4');
}

TEST(TextFormat, ListsHexAndFractions) {
  EXPECT_EQ(listText(std::vector<std::string>{}), "[]");
  EXPECT_EQ(listText(std::vector<std::string>{"1.1.1.1", "8.8.8.8"}), "[1.1.1.1 8.8.8.8]");
  EXPECT_EQ(listText(std::vector<IpPrefix>{*IpPrefix::parse("10.8.0.2/32")}), "[10.8.0.2/32]");
  EXPECT_EQ(joinText(std::vector<int>{1, 2, 3}, ", "), "1, 2, 3");
  EXPECT_EQ(hexText(0x6000001000000ull), "6000001000000");
  EXPECT_EQ(hexText(0), "0");
  // 2.25 and 0.5 are exact ties and go to the even digit, 2.2 and 0. The double nearest 1.005 lies
  // slightly below it, so that one gives 1.00.
  EXPECT_EQ(fixedText(2.25, 1), "2.2");
  EXPECT_EQ(fixedText(1.005, 2), "1.00");
  EXPECT_EQ(fixedText(0.5, 0), "0");
}

struct BytesCase {
  std::uint64_t bytes;
  std::string text;
};

// The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it shows as
// 1024.0 KB. GB is the largest unit and the only one with two decimals.
TEST(TextFormat, FormatBytesTable) {
  const std::vector<BytesCase> cases = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.00 GB"},
      {5ull * 1073741824 + 268435456, "5.25 GB"},
      {UINT64_MAX, "17179869184.00 GB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
}

// Sets TZ for the life of the object, then puts the old value back, or removes the variable if
// there was none. Each change needs tzset, so that the C library's local time follows it.
class TimeZone {
public:
  explicit TimeZone(const char* zone) {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) _old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (_old) {
      setenv("TZ", _old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  std::optional<std::string> _old;
};

TEST(TextFormat, TimeStampsInLocalTime) {
  // 2024-05-01 10:00:00.007 UTC
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1714557600007));
  {
    TimeZone utc("UTC0");
    EXPECT_EQ(rfc3339(when), "2024-05-01T10:00:00Z");
    EXPECT_EQ(logTimestamp(when), "2024-05-01 10:00:00.007");
  }
  {
    // TZ strings count offsets westward, so the minus sign means east of UTC and 10:00 becomes
    // 12:30.
    TimeZone east("XXX-02:30");
    EXPECT_EQ(rfc3339(when), "2024-05-01T12:30:00+02:30");
    EXPECT_EQ(logTimestamp(when), "2024-05-01 12:30:00.007");
  }
  {
    TimeZone west("YYY5");
    EXPECT_EQ(rfc3339(when), "2024-05-01T05:00:00-05:00");
  }
}

}  // namespace
}  // namespace brenvik

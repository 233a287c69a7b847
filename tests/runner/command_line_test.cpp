/*
 * Checks how raw argument bytes become Qt strings. A table feeds one byte string at a time to the
 * decoder and expects either the exact text or an empty string for malformed UTF-8. Two further
 * tests pass whole argv arrays and check which entries come back and in what order.
 */
#include "runner/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace zelmor {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  // Rejected bytes and empty input share the same expectation, because QString equality treats a
  // null string and an empty one as equal.
  QString text;
};

class CommandLineDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CommandLineDecode, GivesTheTextOrEmptyForInvalidUtf8) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(CommandLine::decode(QByteArrayView(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()))),
            c.text);
}

// One bad sequence discards the whole argument: "truncatedAtEnd" starts with a good "ab" and
// "invalidByte" with a good "--tray", yet no prefix of either survives.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineDecode,
    ::testing::Values(DecodeCase{"ascii", "--tray", QStringLiteral("--tray")},
                      DecodeCase{"twoByte", "gr\xC3\xBC\xC3\x9F", QStringLiteral("gr\u00FC\u00DF")},
                      DecodeCase{"threeByte", "\xE2\x82\xAC 5", QStringLiteral("\u20AC 5")},
                      DecodeCase{"fourByte", "\xF0\x9F\x94\x92", QString::fromUcs4(U"\U0001F512")},
                      DecodeCase{"truncatedAtEnd", "ab\xE2\x82", QString()},
                      DecodeCase{"truncatedInside", "\xE2\x82z", QString()},
                      DecodeCase{"overlongSlash", "\xC0\xAF", QString()},
                      DecodeCase{"overlongThreeByte", "\xE0\x80\xAF", QString()},
                      DecodeCase{"loneContinuation", "a\x80z", QString()},
                      DecodeCase{"surrogateHigh", "\xED\xA0\x80", QString()},
                      DecodeCase{"surrogateLow", "\xED\xBF\xBF", QString()},
                      DecodeCase{"beyondUnicode", "\xF4\x90\x80\x80", QString()},
                      DecodeCase{"invalidByte", "--tray\xFF", QString()}, DecodeCase{"empty", "", QString()}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, SkipsTheProgramAndDecodesEachArgumentAlone) {
  // The count of 5 leaves out the closing nullptr, and the program name is skipped, so four
  // results are expected.
  const char* argv[] = {"/opt/zelmor/zelmor_vpn\xFF", "--tray", "\xC3", "", "x\xC3\xA9", nullptr};
  const QStringList arguments = CommandLine::arguments(5, argv);
  // An invalid argument is empty in its place; its neighbours are unharmed.
  EXPECT_EQ(arguments,
            QStringList({QStringLiteral("--tray"), QString(), QString(), QStringLiteral("x\u00E9")}));
}

TEST(CommandLine, NoArgumentsGivesAnEmptyList) {
  const char* argv[] = {"zelmor_vpn", nullptr};
  EXPECT_TRUE(CommandLine::arguments(1, argv).isEmpty());
}

}  // namespace
}  // namespace zelmor

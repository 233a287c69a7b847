/*
 * Tests how Strings loads JSON tables, looks up texts, fills format texts and picks plural
 * categories. The fixture points Strings at a temporary folder holding a small English table; a
 * test may write more tables, then loads a language and compares lookups. Since Strings holds its
 * tables and folder in shared state, the fixture resets it before and after every test. The plural
 * category tests need none of this, because they pass the number and the language code directly.
 */
#include "l10n/strings.h"

#include <gtest/gtest.h>

#include "tests/l10n/qstring_printer.h"
#include "tests/support/param_name.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zelmor::Strings;

// Tables in a temporary folder, read as the app reads its assets.
class StringsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Drops loaded tables and makes later loads read from this folder. It only has to come before
    // the first load, so the table can still be written after it.
    Strings::resetForTesting(folder.path());
    // Every entry has a different shape: plain text, plural with and without "format", fixed
    // positions, a percent sign, the integer forms, a positioned argument inside a plural form, a
    // plural lacking "other", and a bare number. The lookup and format tests below depend on these
    // exact texts.
    writeTable("en", R"json({
      "Greeting": "Hello",
      "Only.english": "English only",
      "Files": {"format": "%#@files@ in %@", "files": {"one": "%d file", "other": "%d files"}},
      "Files.noFormat": {"files": {"one": "one file", "other": "%d files"}},
      "Fixed": "%2$@ %1$@",
      "Percent": "%d%% of %@",
      "Two": "%@ and %@",
      "Long": "%d, %ld, %lld",
      "Nested": {"format": "%#@days@", "days": {"one": "%d day (%2$@)", "other": "%d days, %d%%"}},
      "Gaps": {"format": "%#@days@", "days": {"few": "%d days"}},
      "Number": 5
    })json");
  }
  // Runs before the folder member is destroyed and its directory deleted, so Strings is not left
  // pointing at a folder that is gone.
  void TearDown() override { Strings::resetForTesting(); }

  // Replaces a table of the same code, which lets a test change a file between two loads. The file
  // closes when the function returns, so the content is on disk before the next load.
  void writeTable(const char* code, const std::string& content) {
    QFile file(folder.filePath(QString::fromUtf8(code) + QStringLiteral(".json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.data(), static_cast<qint64>(content.size()));
  }

  static void load(const QString& code) { QCoro::waitFor(Strings::load(code)); }

  QTemporaryDir folder;
};

// Shows how the three lookups differ without a table: text and format hand back the key, while
// optional gives nullopt, so a caller can tell a missing entry from a text.
TEST_F(StringsTest, EveryLookupGivesTheKeyBeforeTheTablesAreLoaded) {
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Greeting"));
  EXPECT_EQ(Strings::optional(QStringLiteral("Greeting")), std::nullopt);
  EXPECT_EQ(Strings::format(QStringLiteral("Two"), {1, 2}), QStringLiteral("Two"));
}

// The German table holds one key only, so the three lookups end at different stages: "Greeting" in
// German, "Only.english" in English and "Nowhere" at the key itself.
TEST_F(StringsTest, TextFallsBackToEnglishKeyByKeyAndThenToTheKey) {
  writeTable("de", R"({"Greeting": "Hallo"})");
  load(QStringLiteral("de"));
  EXPECT_EQ(Strings::code(), QStringLiteral("de"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hallo"));
  EXPECT_EQ(Strings::text(QStringLiteral("Only.english")), QStringLiteral("English only"));
  EXPECT_EQ(Strings::text(QStringLiteral("Nowhere")), QStringLiteral("Nowhere"));
  EXPECT_EQ(Strings::optional(QStringLiteral("Nowhere")), std::nullopt);
}

TEST_F(StringsTest, PluralAndOtherNonTextEntriesReadAsTheKeyThroughText) {
  load(QStringLiteral("en"));
  EXPECT_EQ(Strings::text(QStringLiteral("Files")), QStringLiteral("Files"));
  EXPECT_EQ(Strings::optional(QStringLiteral("Files")), std::nullopt);
  // The number is not turned into "5"; only JSON strings count as texts.
  EXPECT_EQ(Strings::text(QStringLiteral("Number")), QStringLiteral("Number"));
  // The same entry still formats.
  EXPECT_EQ(Strings::format(QStringLiteral("Files"), {2, QStringLiteral("Docs")}),
            QStringLiteral("2 files in Docs"));
}

// No French file is written. The load still finishes and code() reports "fr", so a language
// without a table is current in name while its texts come from English.
TEST_F(StringsTest, AMissingTableLeavesEveryKeyToEnglish) {
  load(QStringLiteral("fr"));
  EXPECT_EQ(Strings::code(), QStringLiteral("fr"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
}

TEST_F(StringsTest, TablesThatAreNotJsonObjectsReadAsEmpty) {
  // The first and last contents fail to parse; the middle two are valid JSON but no objects. All
  // four must give the same result: an empty table with English behind it.
  for (const std::string& content : {std::string("{not json"), std::string("[\"Greeting\", \"Hallo\"]"),
                                     std::string("\"Hallo\""), std::string()}) {
    SCOPED_TRACE(content);
    writeTable("de", content);
    load(QStringLiteral("de"));
    EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
  }
}

TEST_F(StringsTest, ACodeThatIsNoPlainNameReadsNoFile) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QFile file(outside.filePath(QStringLiteral("evil.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"Greeting": "Gotcha"})");
  // Without closing, the text might still sit in the buffer and the file look empty, and the test
  // would pass for the wrong reason.
  file.close();
  // Both folders lie in the same temporary folder, so this climbs from one into the other.
  const QString climbing =
      QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/evil");
  // With ".json" appended, this path leads to a file that exists and holds a valid table. Reading
  // it would give "Gotcha", so "Hello" shows that the code was turned down and that English was
  // loaded all the same.
  load(climbing);
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
}

// A failed English table must not be remembered as loaded. The first load leaves only the key to
// show; the second has to open the file again to find "Hello again".
TEST_F(StringsTest, AFailedEnglishTableIsReadAgainByTheNextLoad) {
  writeTable("en", "{broken");
  load(QStringLiteral("en"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Greeting"));

  writeTable("en", R"({"Greeting": "Hello again"})");
  load(QStringLiteral("en"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello again"));
}

TEST_F(StringsTest, LoadingAnotherLanguageLeavesTheEnglishTableAsItWas) {
  writeTable("de", R"({"Greeting": "Hallo"})");
  load(QStringLiteral("en"));
  load(QStringLiteral("de"));
  // Neither a changed file nor the German table reaches the English table once it is loaded.
  writeTable("en", R"({"Greeting": "Changed"})");
  // Italian has no table here, so the lookup reaches the English one. "Changed" would mean that
  // the file was read again, "Hallo" that German texts had leaked into it.
  load(QStringLiteral("it"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
  // Asking for English by name does not read the file again either, once a load has succeeded.
  load(QStringLiteral("en"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
}

// The arguments are variants, so one case can mix integers, fractions, booleans and texts. The
// unnamed namespace keeps this type apart from the FormatCase with other fields in
// tables_test.cpp.
struct FormatCase {
  const char* key;
  QVariantList arguments;
  const char* expected;
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.key << " with " << c.arguments.size() << " arguments: \"" << c.expected << '"';
}

// StringsTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StringsFormatTest : public StringsTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(StringsFormatTest, FillsPlaceholders) {
  load(QStringLiteral("en"));
  const FormatCase& c = GetParam();
  EXPECT_EQ(Strings::format(QString::fromUtf8(c.key), c.arguments), QString::fromUtf8(c.expected));
}

// The text printed for a plural argument and the number that picks its form are separate. "abc"
// counts as 0 and so picks "other", yet prints as "abc files"; a missing count also picks "other"
// but prints nothing, giving " files in ". With "Gaps", 4 is "other" in English, the entry has
// only "few", and so the bare "4" remains.
INSTANTIATE_TEST_SUITE_P(
    Table, StringsFormatTest,
    ::testing::Values(
        // Positions pick their argument wherever they stand.
        FormatCase{"Fixed", {QStringLiteral("first"), QStringLiteral("second")}, "second first"},
        // "%%" is one percent sign and takes no argument.
        FormatCase{"Percent", {40, QStringLiteral("all")}, "40% of all"},
        // A missing argument fills in as the empty text; surplus ones are ignored.
        FormatCase{"Two", {QStringLiteral("one")}, "one and "}, FormatCase{"Two", {}, " and "},
        FormatCase{"Two", {1, 2, 3}, "1 and 2"},
        // Every integer form prints the text form, numbers in plain decimal.
        FormatCase{"Long", {1, qint64(20000000000), 2.5}, "1, 20000000000, 2.5"},
        FormatCase{"Long", {3.0, 1e21, true}, "3, 1000000000000000000000, true"},
        // Plural arguments: numbers, numeric texts and texts that count as 0.
        FormatCase{"Files", {1, QStringLiteral("Docs")}, "1 file in Docs"},
        FormatCase{"Files", {QStringLiteral("3"), QStringLiteral("Docs")}, "3 files in Docs"},
        FormatCase{"Files", {QStringLiteral("abc"), QStringLiteral("Docs")}, "abc files in Docs"},
        FormatCase{"Files", {}, " files in "},
        // Without "format" the key itself is the format text.
        FormatCase{"Files.noFormat", {1}, "Files.noFormat"},
        // Inside a plural form, unpositioned placeholders are the count and positions name arguments.
        FormatCase{"Nested", {1, QStringLiteral("x")}, "1 day (x)"}, FormatCase{"Nested", {7}, "7 days, 7%"},
        // A missing category falls back to "other", then to the bare count.
        FormatCase{"Gaps", {4}, "4"},
        // A key in neither table formats itself.
        FormatCase{"Nothing %@ here", {QStringLiteral("at all")}, "Nothing at all here"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
      // Several cases share a key, and GoogleTest requires unique names, so the index is added.
      return zelmor::testing::paramName(info.param.key) + "_" + std::to_string(info.index);
    });

TEST_F(StringsTest, PluralFormsFollowTheCurrentLanguage) {
  // "few" and "other" have the same text here, so this test cannot tell those two apart; the
  // category tests below do.
  writeTable("ru", R"({"Files": {"format": "%#@files@", "files": {"one": "%d файл", "few": "%d файла",
                                                                   "many": "%d файлов", "other": "%d файла"}}})");
  load(QStringLiteral("ru"));
  // 21 ends in 1 and takes "one", but 11 takes "many" although it ends in 1 too. A fraction takes
  // "other" and keeps its decimals.
  EXPECT_EQ(Strings::format(QStringLiteral("Files"), {21}), QStringLiteral("21 файл"));
  EXPECT_EQ(Strings::format(QStringLiteral("Files"), {3}), QStringLiteral("3 файла"));
  EXPECT_EQ(Strings::format(QStringLiteral("Files"), {11}), QStringLiteral("11 файлов"));
  EXPECT_EQ(Strings::format(QStringLiteral("Files"), {1.5}), QStringLiteral("1.5 файла"));
}

// The number is a double because fractions have categories of their own in several languages.
struct PluralCase {
  const char* code;
  double number;
  const char* category;
};

void PrintTo(const PluralCase& c, std::ostream* out) {
  *out << c.code << ' ' << c.number << ": " << c.category;
}

// Needs no fixture with tables: the category depends only on the number and the code.
class PluralCategoryTest : public ::testing::TestWithParam<PluralCase> {};

std::string pluralCaseName(const ::testing::TestParamInfo<PluralCase>& info) {
  // 1.5 reads as 1_5: the generator allows no point.
  std::ostringstream words;
  // A stream writes the double 1 as "1"; std::to_string would give "1.000000" and clutter the test
  // names.
  words << info.param.code << ' ' << info.param.number << ' ' << info.param.category;
  return zelmor::testing::paramName(words.str());
}

TEST_P(PluralCategoryTest, FollowsTheLanguageRule) {
  const PluralCase& c = GetParam();
  EXPECT_EQ(Strings::pluralCategory(c.number, QString::fromUtf8(c.code)), QString::fromUtf8(c.category))
      << c.code << " " << c.number;
}

// The last two digits outrank the last one: 21 is "one" and 22 "few", while 11, 12 and 111 are
// "many". Zero is "many" as well, and 1.5 is "other".
INSTANTIATE_TEST_SUITE_P(Russian, PluralCategoryTest,
                         ::testing::Values(PluralCase{"ru", 1, "one"}, PluralCase{"ru", 21, "one"},
                                           PluralCase{"ru", 2, "few"}, PluralCase{"ru", 22, "few"},
                                           PluralCase{"ru", 5, "many"}, PluralCase{"ru", 11, "many"},
                                           PluralCase{"ru", 12, "many"}, PluralCase{"ru", 1.5, "other"},
                                           PluralCase{"ru", 111, "many"}, PluralCase{"ru", 0, "many"}),
                         pluralCaseName);

// Covers all six categories. Above 100 the last two digits decide: 103 is "few" like 3, but 102 is
// "other" and not "two", which belongs to the number 2 alone.
INSTANTIATE_TEST_SUITE_P(Arabic, PluralCategoryTest,
                         ::testing::Values(PluralCase{"ar", 0, "zero"}, PluralCase{"ar", 1, "one"},
                                           PluralCase{"ar", 2, "two"}, PluralCase{"ar", 5, "few"},
                                           PluralCase{"ar", 11, "many"}, PluralCase{"ar", 100, "other"},
                                           PluralCase{"ar", 102, "other"}, PluralCase{"ar", 103, "few"},
                                           PluralCase{"ar", 0.5, "other"}),
                         pluralCaseName);

// The region changes the rule: "pt-BR" and plain "pt" count 0 and 1.5 as "one", whereas "pt-PT"
// gives "other" for both.
INSTANTIATE_TEST_SUITE_P(Portuguese, PluralCategoryTest,
                         ::testing::Values(PluralCase{"pt-PT", 0, "other"}, PluralCase{"pt-BR", 0, "one"},
                                           PluralCase{"pt-PT", 1, "one"}, PluralCase{"pt-BR", 1, "one"},
                                           PluralCase{"pt-PT", 1.5, "other"}, PluralCase{"pt-BR", 1.5, "one"},
                                           PluralCase{"pt", 0, "one"}, PluralCase{"pt-BR", 2, "other"}),
                         pluralCaseName);

// Polish resembles Russian but makes 21 "many". French counts 0 and 1.5 as "one" where English
// says "other", and Japanese, Chinese and Indonesian give "other" even for 1. Codes with a script
// or region, such as "zh-Hant" and "es-419", must find their language's rule.
INSTANTIATE_TEST_SUITE_P(Others, PluralCategoryTest,
                         ::testing::Values(PluralCase{"pl", 1, "one"}, PluralCase{"pl", 22, "few"},
                                           PluralCase{"pl", 21, "many"}, PluralCase{"pl", 12, "many"},
                                           PluralCase{"pl", 2.5, "other"}, PluralCase{"fr", 0, "one"},
                                           PluralCase{"fr", 1.5, "one"}, PluralCase{"fr", 2, "other"},
                                           PluralCase{"fa", 1, "one"}, PluralCase{"ja", 1, "other"},
                                           PluralCase{"zh-Hant", 1, "other"}, PluralCase{"id", 1, "other"},
                                           PluralCase{"en", 1, "one"}, PluralCase{"en", 1.5, "other"},
                                           PluralCase{"en", 0, "other"}, PluralCase{"de", 1, "one"},
                                           PluralCase{"es-419", 1, "one"}),
                         pluralCaseName);

}  // namespace

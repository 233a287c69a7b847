/*
 * Checks how a country code or an English country name becomes a name in the user's language. Each
 * test writes its own small English and German tables, loads German, and compares the results, so
 * the fallback from one table to the other is covered as well.
 */
#include "ui/widgets/country_name.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include "l10n/strings.h"

namespace {

using zelmor::countryName;
using zelmor::Strings;

class CountryNameTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(_tables.isValid()); }
  // Runs before the directory is removed, so the strings do not go on pointing at its files in
  // later tests.
  void TearDown() override { Strings::resetForTesting(); }

  // Both files are written before the strings are reset to this directory and loaded, with English
  // there as the fallback for German.
  void load(const char* english, const char* german) {
    write("en", english);
    write("de", german);
    Strings::resetForTesting(_tables.path());
    QCoro::waitFor(Strings::load(QStringLiteral("de")));
  }

  void write(const char* code, const char* table) {
    // The file is local, so it is closed, and its text written out, before load() goes on to read
    // it.
    QFile file(_tables.filePath(QString::fromLatin1(code) + QStringLiteral(".json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(table);
  }

  QTemporaryDir _tables;
};

TEST_F(CountryNameTest, ThePlaceTextThenThePhoneStyleCountryTextThenTheEnglishName) {
  // The tables contain a closing bracket followed by a quote, which would end a plain raw string;
  // the `json` delimiter prevents that.
  load(R"json({"place.country.NL":"Netherlands (place)","Android.country.NL":"Netherlands (phone)",
           "Android.country.DE":"Germany (phone)","Android.country.GB":"UK (phone)",
           "place.country.FR":"France"})json",
       R"json({"place.country.DE":"Deutschland","Android.country.GB":"Vereinigtes Königreich",
           "Android.country.CA":"Kanada"})json");
  // The kind of text goes before the language: for "nl" the English place text beats the English
  // phone text, while "GB" has no place text and takes the German phone text. France stays as
  // typed although a place text for it exists.
  const std::pair<const char*, QString> rows[] = {
      {"DE", QStringLiteral("Deutschland")},             // the place text of the language
      {"Germany", QStringLiteral("Deutschland")},        // the English name finds the code
      {"nl", QStringLiteral("Netherlands (place)")},     // the English place text as fallback
      {"uk", QStringLiteral("Vereinigtes Königreich")},  // "uk" reads the GB keys
      {"GB", QStringLiteral("Vereinigtes Königreich")},
      {"Canada", QStringLiteral("Kanada")},
      {"sg", QStringLiteral("Android.country.SG")},  // a key without a text reads as the key
      {"us", QStringLiteral("USA")},                 // the US has no phone-style text
      {"United States", QStringLiteral("USA")},
      {"FR", QStringLiteral("FR")},  // no carried flag: unchanged
      {"France", QStringLiteral("France")},
      {"Atlantis", QStringLiteral("Atlantis")},
  };
  for (const auto& [text, name] : rows)
    EXPECT_EQ(countryName(QString::fromUtf8(text)), name) << text;
}

TEST_F(CountryNameTest, TheUnitedStatesTakeThePlaceTextWhenTheTablesHaveOne) {
  // Both tables carry the text, so the German one must win, for the code as well as for "USA".
  load(R"({"place.country.US":"United States"})", R"({"place.country.US":"Vereinigte Staaten"})");
  EXPECT_EQ(countryName(QStringLiteral("us")), QStringLiteral("Vereinigte Staaten"));
  EXPECT_EQ(countryName(QStringLiteral("USA")), QStringLiteral("Vereinigte Staaten"));
}

}  // namespace

/*
 * Checks how the app picks its language and brings the matching texts into place. A stored choice
 * in Preferences comes first, otherwise the system's preferred locales are matched against the
 * supported codes, and English is the last resort. AppLanguage::load and choose are coroutines, so
 * the tests wait for them before they look at AppLanguage, Strings or Preferences. These three
 * keep process-wide state, which the main fixture points at a temporary folder and a fixed system
 * language. Two table suites cover the matching of locales and the QLocale made from a code.
 */
#include "l10n/app_language.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include <string>

#include "core/platform/preferences.h"
#include "l10n/strings.h"
#include "tests/l10n/qstring_printer.h"
#include "tests/support/app_stores.h"
#include "tests/support/param_name.h"

namespace {

using zelmor::AppLanguage;
using zelmor::Preferences;
using zelmor::Strings;

// The preference that holds the user's choice. Some tests write it directly, to act as if an
// earlier run had stored it.
const QString overrideKey = QStringLiteral("appLanguage.override");

// Each test has its own preference file and text tables, and a fixed list of system languages.
class AppLanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The stores are pointed at the folder before the language is reset. The tables can be written
    // last because nothing reads them until a test calls load or choose.
    Preferences::resetForTesting(folder.filePath(QStringLiteral("preferences.json")));
    Strings::resetForTesting(folder.path());
    AppLanguage::resetForTesting();
    // German, so that following the system can be told apart from the English start state,
    // whatever machine runs the tests.
    AppLanguage::setSystemLanguagesForTesting(QStringList{QStringLiteral("de-DE")});
    // "Only.english" is missing from the other tables on purpose, for the test of the fallback by
    // key.
    writeTable("en", R"({"Greeting": "Hello", "Only.english": "English only"})");
    writeTable("de", R"({"Greeting": "Hallo"})");
    writeTable("ru", R"({"Greeting": "Привет"})");
  }
  void TearDown() override { zelmor::testing::resetAppStores(); }

  // Writes one table as <code>.json, byte for byte, so the UTF-8 of the content is kept. The file
  // is closed when the function returns, before anything loads it.
  void writeTable(const char* code, const std::string& content) {
    QFile file(folder.filePath(QString::fromUtf8(code) + QStringLiteral(".json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.data(), static_cast<qint64>(content.size()));
  }

  QTemporaryDir folder;
};

TEST(AppLanguageTable, ListsTheSupportedCodesWithTheirOwnNames) {
  const QStringList expected =
      QStringLiteral("ar de en es es-419 fa fr id it ja ko nl pl pt-BR ru tr zh-Hans zh-Hant")
          .split(QLatin1Char(' '));
  EXPECT_EQ(AppLanguage::supportedCodes(), expected);
  EXPECT_EQ(AppLanguage::nativeName(QStringLiteral("de")), QStringLiteral("Deutsch"));
  EXPECT_EQ(AppLanguage::nativeName(QStringLiteral("es-419")), QStringLiteral("Español (Latinoamérica)"));
  EXPECT_EQ(AppLanguage::nativeName(QStringLiteral("zh-Hant")), QStringLiteral("繁體中文"));
  EXPECT_EQ(AppLanguage::nativeName(QStringLiteral("ar")), QStringLiteral("العربية"));
  // A code without a name comes back as it is. That gives the loop below its meaning: a supported
  // code that equals its own name would be one whose name was forgotten.
  EXPECT_EQ(AppLanguage::nativeName(QStringLiteral("sv")), QStringLiteral("sv"));
  for (const QString& code : expected)
    EXPECT_NE(AppLanguage::nativeName(code), code) << code.toStdString();
}

struct MatchCase {
  QStringList preferred;
  const char* expected;
};

// googletest finds this by the type of its argument, so it has to stay in the namespace of
// MatchCase. It makes failures show the locales instead of raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << c.preferred.join(QStringLiteral(", ")).toStdString() << ": " << c.expected;
}

class SystemLanguageTest : public ::testing::TestWithParam<MatchCase> {
protected:
  void TearDown() override { AppLanguage::resetForTesting(); }
};

// Locales are tried from left to right. For "iw,ru-RU" the retired code iw becomes he, which is
// not supported, so ru is taken. For "he-IL,sw,cy" nothing matches and the answer is "en".
TEST_P(SystemLanguageTest, MatchesThePreferredLocalesInOrder) {
  AppLanguage::setSystemLanguagesForTesting(GetParam().preferred);
  EXPECT_EQ(AppLanguage::systemLanguage(), QString::fromUtf8(GetParam().expected))
      << GetParam().preferred.join(QLatin1Char(',')).toStdString();
}

// Skipping empty parts turns "" into an empty list and not a list with one empty locale, so that
// row tests a system that names no language.
QStringList locales(const char* list) {
  return QString::fromUtf8(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The rows mix BCP 47 and POSIX spellings. "zh_MO.UTF-8" is matched by its language and territory
// with the encoding ignored, and the extension in "pt-BR-u-nu-latn" has no influence.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemLanguageTest,
    ::testing::Values(
        // Chinese: the script Hant wins whatever the country; TW, HK and MO are traditional too.
        MatchCase{locales("zh-Hant-CN"), "zh-Hant"}, MatchCase{locales("zh-Hant"), "zh-Hant"},
        MatchCase{locales("zh-TW"), "zh-Hant"}, MatchCase{locales("zh-HK"), "zh-Hant"},
        MatchCase{locales("zh_MO.UTF-8"), "zh-Hant"}, MatchCase{locales("zh-CN"), "zh-Hans"},
        MatchCase{locales("zh"), "zh-Hans"}, MatchCase{locales("zh-Hans-SG"), "zh-Hans"},
        // Portuguese is always the Brazilian table.
        MatchCase{locales("pt-PT"), "pt-BR"}, MatchCase{locales("pt"), "pt-BR"},
        // Spanish outside Spain is the Latin American table.
        MatchCase{locales("es-MX"), "es-419"}, MatchCase{locales("es-419"), "es-419"},
        MatchCase{locales("es-ES"), "es"}, MatchCase{locales("es"), "es"},
        // The first supported language wins; unsupported ones are skipped.
        MatchCase{locales("he,de"), "de"}, MatchCase{locales("he-IL,sw,cy"), "en"},
        MatchCase{locales(""), "en"}, MatchCase{locales("fr-CA,en-US"), "fr"},
        MatchCase{locales("en-GB,de"), "en"},
        // Retired codes count as their current ones; POSIX forms and letter case do not matter.
        MatchCase{locales("in-ID"), "id"}, MatchCase{locales("iw,ru-RU"), "ru"},
        MatchCase{locales("de_DE.UTF-8@euro"), "de"}, MatchCase{locales("ZH-hant"), "zh-Hant"},
        MatchCase{locales("pt-BR-u-nu-latn"), "pt-BR"}),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
      // Two rows differ only in case or punctuation ("zh-Hant", "ZH-hant"): the index keeps them apart.
      return zelmor::testing::paramName(info.param.preferred.join(QLatin1Char(' ')).toStdString() + " to " +
                                        info.param.expected) +
             "_" + std::to_string(info.index);
    });

// Although the current code is "en", no table is loaded yet, so a text shows as its own key and
// not as "Hello".
TEST_F(AppLanguageTest, StartsInEnglishUntilLoaded) {
  EXPECT_EQ(AppLanguage::current(), QStringLiteral("en"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Greeting"));
}

TEST_F(AppLanguageTest, LoadFollowsTheSystemLanguageWithoutAChoice) {
  int changes = 0;
  // The notifier outlives this test, so the connection must be removed before the captured counter
  // goes out of scope.
  const auto connection = QObject::connect(&AppLanguage::notifier(), &zelmor::LanguageNotifier::valueChanged,
                                           [&changes] { ++changes; });
  QCoro::waitFor(AppLanguage::load());
  QObject::disconnect(connection);
  EXPECT_EQ(AppLanguage::current(), QStringLiteral("de"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Strings::code(), QStringLiteral("de"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hallo"));
  // Following the system is not recorded as a choice, so a later change of the system language can
  // still take effect.
  EXPECT_EQ(AppLanguage::chosen(), std::nullopt);
}

TEST_F(AppLanguageTest, LoadTakesTheStoredChoice) {
  ASSERT_TRUE(Preferences::setText(overrideKey, QStringLiteral("ru")));
  QCoro::waitFor(AppLanguage::load());
  EXPECT_EQ(AppLanguage::chosen(), QStringLiteral("ru"));
  EXPECT_EQ(AppLanguage::current(), QStringLiteral("ru"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Привет"));
}

TEST_F(AppLanguageTest, TheChoiceReadsAsAbsentWhileThePreferenceStoreIsNotOpen) {
  ASSERT_TRUE(Preferences::setText(overrideKey, QStringLiteral("ru")));
  EXPECT_EQ(AppLanguage::chosen(), QStringLiteral("ru"));
  // Without a path the store is closed. The choice then reads as absent, which shows that it is
  // read from the store each time and not remembered from the call above.
  Preferences::resetForTesting();
  EXPECT_EQ(AppLanguage::chosen(), std::nullopt);
}

TEST_F(AppLanguageTest, ChoosingStoresTheCodeAndNotifiesOnceTheTextsAreInPlace) {
  QCoro::waitFor(AppLanguage::load());
  QStringList seen;
  const auto connection = QObject::connect(
      &AppLanguage::notifier(), &zelmor::LanguageNotifier::valueChanged, [&seen](const QString& code) {
        // Reads a text at the moment of the signal. "ru=Привет" proves that the new table was
        // already in place, so a listener may redraw at once; the single entry proves that there
        // was one signal.
        seen << code + QLatin1Char('=') + Strings::text(QStringLiteral("Greeting"));
      });
  QCoro::waitFor(AppLanguage::choose(QStringLiteral("ru")));
  QObject::disconnect(connection);
  EXPECT_EQ(seen, QStringList{QStringLiteral("ru=Привет")});
  EXPECT_EQ(Preferences::textValue(overrideKey), QStringLiteral("ru"));
  EXPECT_EQ(AppLanguage::chosen(), QStringLiteral("ru"));
}

TEST_F(AppLanguageTest, ChoosingNothingRemovesTheChoiceAndFollowsTheSystem) {
  ASSERT_TRUE(Preferences::setText(overrideKey, QStringLiteral("ru")));
  QCoro::waitFor(AppLanguage::load());
  // Choosing nothing removes the key instead of storing an empty value, and the texts move from
  // Russian to the system's German without another load.
  QCoro::waitFor(AppLanguage::choose(std::nullopt));
  EXPECT_FALSE(Preferences::contains(overrideKey));
  EXPECT_EQ(AppLanguage::chosen(), std::nullopt);
  EXPECT_EQ(AppLanguage::current(), QStringLiteral("de"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hallo"));
}

// The code is stored and reported even though the folder has no sv.json; only the texts fall back
// to English.
TEST_F(AppLanguageTest, AnUnsupportedChoiceIsKeptAndFallsBackToEnglish) {
  QCoro::waitFor(AppLanguage::choose(QStringLiteral("sv")));
  EXPECT_EQ(AppLanguage::current(), QStringLiteral("sv"));
  EXPECT_EQ(Preferences::textValue(overrideKey), QStringLiteral("sv"));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
}

TEST_F(AppLanguageTest, ChoosingGermanLeavesTheEnglishTableUntouched) {
  // Starts from English so that its table is the one in use when German is chosen. The fallback
  // works key by key: "Only.english" still gives the English text. Going back must give "Hello"
  // again, which fails if the German texts were written over the English ones.
  AppLanguage::setSystemLanguagesForTesting(QStringList{QStringLiteral("en-US")});
  QCoro::waitFor(AppLanguage::load());
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
  QCoro::waitFor(AppLanguage::choose(QStringLiteral("de")));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hallo"));
  EXPECT_EQ(Strings::text(QStringLiteral("Only.english")), QStringLiteral("English only"));
  QCoro::waitFor(AppLanguage::choose(QStringLiteral("en")));
  EXPECT_EQ(Strings::text(QStringLiteral("Greeting")), QStringLiteral("Hello"));
}

// A row sets the script or the territory, or neither. AnyScript and AnyTerritory mean that this
// part is not checked.
struct LocaleCase {
  const char* code;
  QLocale::Language language;
  QLocale::Script script;
  QLocale::Territory territory;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
  *out << c.code;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one AppLanguageTest already has.
class AppLanguageLocaleTest : public AppLanguageTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(AppLanguageLocaleTest, SplitsTheCodeIntoLanguageAndScriptOrTerritory) {
  const LocaleCase& c = GetParam();
  // The locale follows the current language, so the code is set by choosing it. Most of these
  // codes have no table in the folder, which does not matter here because no text is read.
  QCoro::waitFor(AppLanguage::choose(QString::fromUtf8(c.code)));
  const QLocale locale = AppLanguage::locale();
  EXPECT_EQ(locale.language(), c.language);
  if (c.script != QLocale::AnyScript) {
    EXPECT_EQ(locale.script(), c.script);
  }
  if (c.territory != QLocale::AnyTerritory) {
    EXPECT_EQ(locale.territory(), c.territory);
  }
}

// The second part of a code is a script in "zh-Hans" and a territory in "pt-BR". In "es-419" it is
// a numeric region, the one QLocale calls LatinAmerica.
INSTANTIATE_TEST_SUITE_P(
    Table, AppLanguageLocaleTest,
    ::testing::Values(
        LocaleCase{"en", QLocale::English, QLocale::AnyScript, QLocale::AnyTerritory},
        LocaleCase{"zh-Hans", QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::AnyTerritory},
        LocaleCase{"zh-Hant", QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::AnyTerritory},
        LocaleCase{"pt-BR", QLocale::Portuguese, QLocale::AnyScript, QLocale::Brazil},
        LocaleCase{"es-419", QLocale::Spanish, QLocale::AnyScript, QLocale::LatinAmerica}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) {
      return zelmor::testing::paramName(info.param.code);
    });

}  // namespace

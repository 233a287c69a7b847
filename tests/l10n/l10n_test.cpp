/*
 * Checks the key list, the bundled JSON text tables and the L10n getters against one another. The
 * table tests parse the JSON straight from the Qt resources and compare its keys and placeholders
 * with the catalog built from the included key list. The getter tests go through Strings instead
 * and compare finished texts. Strings keeps its tables between calls, so a reset precedes every
 * getter test, and a language must be loaded before a getter gives a text rather than its key.
 */
#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include "tests/l10n/qstring_printer.h"
#include "tests/support/app_stores.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "core/app_config.h"
#include "l10n/app_language.h"
#include "l10n/strings.h"

namespace {

using zelmor::L10n;
using zelmor::Strings;
using Json = nlohmann::json;
const QStringList TEMPCODES =
    QStringLiteral("ar de en es es-419 fa fr id it ja ko nl pl pt-BR ru tr zh-Hans zh-Hant")
        .split(QLatin1Char(' '));

struct CatalogEntry {
  const char* key;
  int arguments;
};

// Every key of the key list with the number of arguments its getter passes.
const CatalogEntry catalog[] = {
#include "l10n/key_catalog.inc"
};

// Never throws on bad input: a file that cannot be opened gives a null value and malformed JSON
// gives a discarded one, because the last argument of parse turns exceptions off. Callers must
// therefore check is_object() before they use the result.
Json readTable(const QString& code) {
  QFile file(QStringLiteral(":/assets/l10n/") + code + QStringLiteral(".json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Group 1 is the optional 1-based position, group 2 the kind and group 3 the name of a plural
// variable. "%%" has to match as well, otherwise the second sign in "%%d" would be taken for the
// start of a placeholder.
const QRegularExpression placeholder(QStringLiteral(R"(%(?:(\d+)\$)?(#@(\w+)@|l{0,2}d|@|%))"));

// The arguments (0-based) that a format text reads, and the plural variables it names.
struct Reads {
  std::set<int> arguments;
  std::set<std::string> variables;
};

// Collects from one text only; the caller looks up the named variables and adds what their forms
// read. For example, "%#@files@ in %@" gives the arguments {0, 1} and the variable "files", while
// "%d day (%2$@)" read as a plural form gives just {1}.
Reads readsOf(const std::string& format, bool insidePluralForm) {
  Reads reads;
  int next = 0;
  auto matches = placeholder.globalMatch(QString::fromStdString(format));
  while (matches.hasNext()) {
    const auto match = matches.next();
    if (match.captured(2) == QStringLiteral("%")) continue;
    if (match.capturedStart(1) >= 0) {
      // Positions are written from 1, the set counts from 0.
      reads.arguments.insert(match.captured(1).toInt() - 1);
    } else if (!insidePluralForm) {
      // Only placeholders without a position move the counter. Inside a plural form they stand for
      // the form's own count, which the enclosing text has already recorded as an argument.
      reads.arguments.insert(next++);
    }
    if (!insidePluralForm && match.captured(2).startsWith(QStringLiteral("#@"))) {
      reads.variables.insert(match.captured(3).toStdString());
    }
  }
  return reads;
}

class EnglishTable : public ::testing::Test {
protected:
  void SetUp() override {
    english = readTable(QStringLiteral("en"));
    // A fatal failure here keeps the test body from running, so the tests can rely on an object.
    ASSERT_TRUE(english.is_object());
  }
  Json english;
};

TEST_F(EnglishTable, HoldsATextForEveryKeyOfTheKeyListAndNoUnknownKey) {
  std::set<std::string> listed;
  for (const CatalogEntry& entry : catalog)
    listed.insert(entry.key);
  // The set drops duplicates, so a key listed twice makes it smaller than the array.
  EXPECT_EQ(listed.size(), std::size(catalog)) << "a key is listed twice";
  // Pins the number of distinct keys: adding or removing one in the key list means changing this
  // number too.
  EXPECT_EQ(listed.size(), 420u);

  for (const std::string& key : listed) {
    EXPECT_TRUE(english.contains(key)) << key << " has no English text";
  }
  for (const auto& [key, entry] : english.items()) {
    // Localised place names are the one family of keys that is built at run time.
    EXPECT_TRUE(listed.count(key) == 1 || key.rfind("place.", 0) == 0) << key << " is not in the key list";
    // An empty string counts as no text, so a key with a blank entry fails below.
    const bool isText = entry.is_string() && !entry.get<std::string>().empty();
    const bool isPlural = entry.is_object() && entry.contains("format") && entry["format"].is_string();
    EXPECT_TRUE(isText || isPlural) << key << " is neither a text nor a plural entry";
  }
}

TEST_F(EnglishTable, EachFormatReadsExactlyTheArgumentsItsGetterPasses) {
  for (const CatalogEntry& c : catalog) {
    SCOPED_TRACE(c.key);
    const Json& entry = english[c.key];
    const std::string format =
        entry.is_string() ? entry.get<std::string>() : entry.value("format", std::string());
    Reads reads = readsOf(format, false);
    for (const std::string& variable : reads.variables) {
      ASSERT_TRUE(entry.is_object() && entry.contains(variable) && entry[variable].is_object())
          << "no plural forms for " << variable;
      const Json& forms = entry[variable];
      EXPECT_TRUE(forms.contains("other") && forms["other"].is_string())
          << variable << " has no \"other\" form";
      for (const auto& [category, form] : forms.items()) {
        ASSERT_TRUE(form.is_string()) << variable << "." << category;
        const Reads inner = readsOf(form.get<std::string>(), true);
        // A form may name an argument that the format text does not. With the format "%#@days@"
        // and a form "%d day (%2$@)", the outer text reads {0}, the form adds 1, and the getter
        // has to pass two arguments.
        reads.arguments.insert(inner.arguments.begin(), inner.arguments.end());
      }
    }
    std::set<int> passed;
    for (int i = 0; i < c.arguments; ++i)
      passed.insert(i);
    // Comparing whole sets catches both directions: an argument that no text reads, and a position
    // beyond those passed. A getter with 2 arguments needs exactly {0, 1}.
    EXPECT_EQ(reads.arguments, passed);
  }
}

// Looks only for unknown keys; a key that a table lacks is not reported here. The first table that
// is no object ends the test, leaving the languages after it unchecked.
TEST(OtherTables, ExistAsObjectsAndHoldOnlyKnownKeys) {
  std::set<std::string> listed;
  for (const CatalogEntry& entry : catalog)
    listed.insert(entry.key);
  for (const QString& code : zelmor::AppLanguage::supportedCodes()) {
    SCOPED_TRACE(code.toStdString());
    const Json table = readTable(code);
    ASSERT_TRUE(table.is_object());
    for (const auto& [key, entry] : table.items()) {
      EXPECT_TRUE(listed.count(key) == 1 || key.rfind("place.", 0) == 0) << key;
    }
  }
}

class Getters : public ::testing::Test {
protected:
  // Returns Strings to the state without tables, which the first getter test depends on whatever
  // ran before it.
  void SetUp() override { Strings::resetForTesting(); }
  void TearDown() override { zelmor::testing::resetAppStores(); }
  // Blocks until the loading coroutine has finished, so lookups on the next line already see the
  // tables.
  static void load(const QString& code) { QCoro::waitFor(Strings::load(code)); }
};

TEST_F(Getters, GiveTheirKeyBeforeTheTablesAreLoaded) {
  EXPECT_EQ(L10n::desktopNavHome(), QStringLiteral("Desktop.nav.home"));
  // The key has no placeholder, so the 12 leaves no trace in the result.
  EXPECT_EQ(L10n::vPNPing(12), QStringLiteral("VPN.ping"));
}

TEST_F(Getters, AreNamedAfterTheirKeysAndReadTheEnglishTexts) {
  load(QStringLiteral("en"));
  EXPECT_EQ(L10n::desktopNavHome(), QStringLiteral("Home"));
  EXPECT_EQ(L10n::iPTitle(), QStringLiteral("IP check"));
  EXPECT_EQ(L10n::dashboardThemeDark(), QStringLiteral("Dark"));
  EXPECT_EQ(L10n::androidCountryAU(), QStringLiteral("Australia"));
  EXPECT_EQ(L10n::serversSpecialGamimgTitle(), QStringLiteral("Gaming"));
  EXPECT_EQ(L10n::desktopNavHome(), Strings::text(QStringLiteral("Desktop.nav.home")));
}

TEST_F(Getters, PassTheirArgumentsAndFixedValues) {
  load(QStringLiteral("en"));
  EXPECT_EQ(L10n::vPNPing(42), QStringLiteral("42 ms"));
  // The caller passes only the step; the total of 5 is not its to supply.
  EXPECT_EQ(L10n::desktopWizardStep(2), QStringLiteral("Step 2 of 5"));
  EXPECT_EQ(L10n::dashboardGoal(3), QStringLiteral("3 of 5 days protected this week"));
  EXPECT_EQ(L10n::desktopHomeBlockedTitle(), QStringLiteral("This Wi-Fi network may be blocking VPNs"));
  EXPECT_EQ(L10n::desktopStatusBlocked(), QStringLiteral("Wi-Fi may be blocking VPNs"));
  EXPECT_EQ(L10n::desktopPaletteVia(QStringLiteral("Oslo"), QStringLiteral("Ghost")),
            QStringLiteral("Oslo via Ghost"));
  EXPECT_EQ(L10n::updateDownloading(42), QStringLiteral("Downloading… 42%"));
  // One getter's finished text can be the argument of another: "512 KB" goes in as a text and
  // gains "/s".
  EXPECT_EQ(L10n::vPNSpeed(L10n::androidUnitKilobytes(512)), QStringLiteral("512 KB/s"));
}

TEST_F(Getters, FillInTheMakersAddressesFromTheSettings) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile config(folder.filePath(QStringLiteral("zelmor.conf")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("web.address = https://zelmor.example/get\nsupport.email = help@zelmor.example\n");
  // Closing writes out the buffered lines before the settings are read back by file name.
  config.close();
  zelmor::AppConfig::load(config.fileName());
  load(QStringLiteral("en"));
  EXPECT_EQ(L10n::androidDashboardShareText(),
            QStringLiteral(
                "I keep my connection private with Zelmor VPN. Get it here: https://zelmor.example/get"));
  EXPECT_EQ(L10n::supportCopied(),
            QStringLiteral("Your message was copied. Paste it into an e-mail to help@zelmor.example."));
}

TEST_F(Getters, PickEnglishPluralForms) {
  load(QStringLiteral("en"));
  EXPECT_EQ(L10n::androidUnitDays(1), QStringLiteral("1 day"));
  EXPECT_EQ(L10n::androidUnitHours(2), QStringLiteral("2 hours"));
  EXPECT_EQ(L10n::desktopStatusServersCount(1), QStringLiteral("1 server"));
  // Each of the three counts picks its own form: 1 takes the singular, while 2 and 0 both take
  // "other" in English.
  EXPECT_EQ(L10n::desktopSplitSummary(1, 2, 0), QStringLiteral("1 service · 2 sites · 0 apps"));
}

}  // namespace

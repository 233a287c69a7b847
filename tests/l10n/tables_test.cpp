// The text tables of every supported language, checked against English and the key list, as they
// stand in the source tree.
#include <gtest/gtest.h>

#include "tests/l10n/qstring_printer.h"
#include "tests/support/param_name.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "l10n/app_language.h"
#include "l10n/strings.h"

namespace {

using zelmor::Strings;
using Json = nlohmann::json;

// The macro has to expand to a string literal, because it is joined to the path at compile time.
const QString tableFolder = QStringLiteral(ZELMOR_SOURCE_DIR "/assets/l10n");

struct CatalogEntry {
  const char* key;
  int arguments;
};

const CatalogEntry catalog[] = {
#include "l10n/key_catalog.inc"
};

// A file that cannot be opened gives empty bytes. These do not parse, so the failure shows up as
// "not a JSON object" in SetUp, with the language named.
QByteArray tableBytes(const QString& code) {
  QFile file(tableFolder + QLatin1Char('/') + code + QStringLiteral(".json"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Json parseTable(const QByteArray& bytes) {
  return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Parsed on the first call and shared by all tests after it. Being const, it cannot gain entries
// through operator[], but that operator must then never be given an absent key.
const Json& english() {
  static const Json table = parseTable(tableBytes(QStringLiteral("en")));
  return table;
}

bool isRunTimeKey(const std::string& key) {
  return key.rfind("place.", 0) == 0;
}

const QRegularExpression placeholder(QStringLiteral(R"(%(?:(\d+)\$)?(#@(\w+)@|l{0,2}d|@|%))"));

// What a format text reads, independent of the order the language writes it in: each placeholder
// as "<argument>:<kind>" ("own" for a plural form's own number), and "%%" when it has one.
std::multiset<std::string> placeholdersOf(const std::string& format, bool pluralForm) {
  // A multiset, so that a placeholder used twice in one text has to appear twice in the other as
  // well.
  std::multiset<std::string> found;
  int next = 0;
  auto matches = placeholder.globalMatch(QString::fromStdString(format));
  while (matches.hasNext()) {
    const auto match = matches.next();
    std::string kind = match.captured(2).toStdString();
    if (kind == "%") {
      found.insert("%%");
      continue;
    }
    // "%d", "%ld" and "%lld" count as the same kind, so a translation may use another integer
    // width than English.
    if (kind.back() == 'd') kind = "d";
    std::string argument;
    // Both ways of numbering start at 1, so "%@ in %@" and "%1$@ in %2$@" both give {"1:@",
    // "2:@"}. A translation that swaps the order must write positions to match: "%2$@: %1$@" is
    // equal, too.
    if (match.capturedStart(1) >= 0)
      argument = match.captured(1).toStdString();
    else if (pluralForm)
      argument = "own";
    else
      argument = std::to_string(++next);
    found.insert(argument + ":" + kind);
  }
  return found;
}

// Every category that the language's rule gives, from whole numbers and from fractions.
std::set<std::string> categoriesOf(const QString& code) {
  std::set<std::string> categories;
  // Reaching past 100 covers rules that look at the last two digits. English yields {"one",
  // "other"} and Arabic all six categories; one that applies only to numbers beyond this range
  // would not be collected.
  for (int n = 0; n <= 1000; ++n) {
    categories.insert(Strings::pluralCategory(n, code).toStdString());
    categories.insert(Strings::pluralCategory(n + 0.5, code).toStdString());
  }
  return categories;
}

std::vector<std::string> codes() {
  std::vector<std::string> all;
  for (const QString& code : zelmor::AppLanguage::supportedCodes())
    all.push_back(code.toStdString());
  return all;
}

class LanguageTable : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    // English comes first because every language is measured against it.
    ASSERT_TRUE(english().is_object()) << "assets/l10n/en.json is not a JSON object";
    code = QString::fromStdString(GetParam());
    // The raw bytes are kept beside the parsed table, since the encoding can be judged only from
    // them.
    bytes = tableBytes(code);
    table = parseTable(bytes);
    ASSERT_TRUE(table.is_object()) << GetParam() << ".json is not a JSON object";
  }
  void TearDown() override { Strings::resetForTesting(); }

  QString code;
  QByteArray bytes;
  Json table;
};

TEST_P(LanguageTable, IsUtf8JsonThatStringsLoadsWhole) {
  // Checked on the bytes because the JSON parser skips a byte order mark and would not report it.
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "byte order mark";
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The decoding happens in this conversion to QString, so hasError() means something only after
  // it.
  const QString decoded = decoder(bytes);
  EXPECT_FALSE(decoder.hasError()) << "not valid UTF-8";

  Strings::resetForTesting(tableFolder);
  QCoro::waitFor(Strings::load(code));
  for (const auto& [key, entry] : table.items()) {
    // Plural entries are skipped, as optional() gives nullopt for anything but a text.
    if (!entry.is_string()) continue;
    EXPECT_EQ(Strings::optional(QString::fromStdString(key)),
              QString::fromStdString(entry.get<std::string>()))
        << key;
  }
}

TEST_P(LanguageTable, HoldsEveryKeyOfEnglishAndNoOther) {
  std::set<std::string> listed;
  for (const CatalogEntry& entry : catalog)
    listed.insert(entry.key);
  for (const std::string& key : listed)
    EXPECT_TRUE(english().contains(key)) << key << " has no English text";
  std::vector<std::string> missing;
  // Goes through the English table and not the key list, so the place names, which the list lacks,
  // are required too. Collecting them first gives one failure per language instead of one per key.
  for (const auto& [key, entry] : english().items())
    if (!table.contains(key)) missing.push_back(key);
  // The message is built only when the check fails, so front() is never called on an empty vector.
  EXPECT_TRUE(missing.empty()) << missing.size() << " keys missing, the first: " << missing.front();
  for (const auto& [key, entry] : table.items())
    EXPECT_TRUE(listed.count(key) == 1 || isRunTimeKey(key)) << key << " is not in the key list";
}

TEST_P(LanguageTable, KeepsTheEnglishPlaceholdersAndPluralCategories) {
  const std::set<std::string> categories = categoriesOf(code);
  for (const auto& [key, entry] : table.items()) {
    SCOPED_TRACE(key);
    if (!english().contains(key)) continue;  // reported by the key check
    // The check above makes this lookup on a const object valid.
    const Json& source = english()[key];
    if (source.is_string()) {
      // Fatal, because get<std::string>() on another type would throw. It also ends the test for
      // this language, leaving later keys unchecked.
      ASSERT_TRUE(entry.is_string() && !entry.get<std::string>().empty()) << "not a text";
      EXPECT_EQ(placeholdersOf(entry.get<std::string>(), false),
                placeholdersOf(source.get<std::string>(), false));
      continue;
    }
    ASSERT_TRUE(entry.is_object()) << "not a plural entry";
    std::set<std::string> members;
    for (const auto& [name, value] : entry.items())
      members.insert(name);
    std::set<std::string> englishMembers;
    for (const auto& [name, value] : source.items())
      englishMembers.insert(name);
    EXPECT_EQ(members, englishMembers);
    for (const auto& [name, value] : source.items()) {
      // A missing member has already been reported by the comparison of the two sets.
      if (!entry.contains(name)) continue;
      const Json& own = entry[name];
      // A text member such as "format" is compared directly; an object holds the forms of one
      // plural variable.
      if (value.is_string()) {
        ASSERT_TRUE(own.is_string()) << name;
        EXPECT_EQ(placeholdersOf(own.get<std::string>(), false),
                  placeholdersOf(value.get<std::string>(), false))
            << name;
        continue;
      }
      ASSERT_TRUE(own.is_object()) << name;
      std::set<std::string> given;
      for (const auto& [category, form] : own.items()) {
        given.insert(category);
        ASSERT_TRUE(form.is_string()) << name << "." << category;
        // A language may need categories that English lacks. Russian "few" is then compared with
        // English "other", so "%d файла" matches "%d files" as {"own:d"}. Where English has the
        // category, that form counts: if its "one" shows no number, the translation's must not
        // either.
        const Json& englishForm = value.contains(category) ? value[category] : value["other"];
        EXPECT_EQ(placeholdersOf(form.get<std::string>(), true),
                  placeholdersOf(englishForm.get<std::string>(), true))
            << name << "." << category;
      }
      // Neither too few nor too many: Japanese must give just "other", and a leftover "one" fails.
      EXPECT_EQ(given, categories) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LanguageTable, ::testing::ValuesIn(codes()),
                         [](const auto& info) { return zelmor::testing::paramName(info.param); });

// Formatting in every language: the sample keys are every key with arguments, each argument given
// the count. One case per language and key, the counts inside, so that the table stays a few
// hundred cases.
struct FormatCase {
  std::string code;
  std::string key;
  int arguments;
};

std::vector<FormatCase> formatCases() {
  std::vector<FormatCase> cases;
  for (const std::string& code : codes())
    for (const CatalogEntry& entry : catalog)
      if (entry.arguments > 0) cases.push_back({code, entry.key, entry.arguments});
  return cases;
}

class FormatSample : public ::testing::TestWithParam<FormatCase> {
protected:
  void SetUp() override { Strings::resetForTesting(tableFolder); }
  void TearDown() override { Strings::resetForTesting(); }
};

TEST_P(FormatSample, FillsEveryPlaceholderAndShowsNoKey) {
  // Also matches a variable whose closing "@" is missing. A lone percent sign, as in "42%", does
  // not match.
  static const QRegularExpression unfilled(QStringLiteral(R"(%(\d+\$)?(#@\w*@?|l{0,2}d|@))"));
  const FormatCase& c = GetParam();
  QCoro::waitFor(Strings::load(QString::fromStdString(c.code)));
  const QString key = QString::fromStdString(c.key);
  // Under the Arabic rule these counts reach zero, one, two, few, many and other in turn; under
  // the Russian rule 21 and 101 are "one" again.
  for (const int count : {0, 1, 2, 5, 21, 101}) {
    SCOPED_TRACE(count);
    QVariantList arguments;
    for (int i = 0; i < c.arguments; ++i)
      arguments.append(qint64(count));
    const QString text = Strings::format(key, arguments);
    EXPECT_FALSE(text.isEmpty());
    // A key found in no table formats itself, so the key inside the result reveals a failed
    // lookup.
    EXPECT_FALSE(text.contains(key)) << text.toStdString();
    EXPECT_FALSE(unfilled.match(text).hasMatch()) << text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FormatSample, ::testing::ValuesIn(formatCases()), [](const auto& info) {
  return zelmor::testing::paramName(info.param.code + " " + info.param.key);
});

}  // namespace

/*
 * Checks which of a preset's translated texts is picked for the language the app is set to. Each
 * row of the table sets the language, waits until it is in force and then compares the pick. The
 * language is state of the whole app, so the fixture resets the stores after each test.
 */
#include "core/split/split_preset.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include "l10n/app_language.h"
#include "l10n/strings.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_stores.h"

namespace {

using zelmor::AppLanguage;
using zelmor::SplitPreset;
using Texts = SplitPreset::Texts;

// Keeps the order given, which matters for the last fallback: for "de", a French entry before a
// Russian one yields the French text.
Texts textsOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
  Texts texts;
  for (const auto& [code, text] : entries)
    texts.emplace_back(QString::fromUtf8(code), QString::fromUtf8(text));
  return texts;
}

class SplitPresetPick : public ::testing::Test {
protected:
  void TearDown() override { zelmor::testing::resetAppStores(); }
  zelmor::testing::AppTestFolder _folder;
};

TEST_F(SplitPresetPick, TakesTheLanguageThenItsBaseThenEnglishThenTheFirstEntry) {
  const struct {
    const char* language;
    Texts texts;
    std::optional<QString> picked;
  } cases[] = {
      {"pt-BR", textsOf({{"en", "Banks"}, {"pt", "Bancos"}, {"pt-BR", "Bancos (BR)"}}),
       QStringLiteral("Bancos (BR)")},
      {"pt-BR", textsOf({{"en", "Banks"}, {"pt", "Bancos"}}), QStringLiteral("Bancos")},
      {"zh-Hans", textsOf({{"ru", "Банки"}, {"en", "Banks"}}), QStringLiteral("Banks")},
      {"ru", textsOf({{"en", "Banks"}, {"ru", "Банки"}}), QStringLiteral("Банки")},
      {"de", textsOf({{"fr", "Banques"}, {"ru", "Банки"}}), QStringLiteral("Banques")},
      {"de", Texts{}, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.language);
    QCoro::waitFor(AppLanguage::choose(QString::fromLatin1(row.language)));
    // Without this, a language that was not taken would let the row test the wrong fallback.
    ASSERT_EQ(AppLanguage::current(), QString::fromLatin1(row.language));
    EXPECT_EQ(SplitPreset::pick(row.texts), row.picked);
  }
}

}  // namespace

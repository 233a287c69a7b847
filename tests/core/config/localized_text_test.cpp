/*
 * Builds LocalizedText from JSON literals and checks which entries it keeps, which of them a
 * language selects, and that text() goes by the application's current language. A value without a
 * usable text yields no object at all, so every lookup starts from at least one entry.
 */
#include "core/config/localized_text.h"

#include <gtest/gtest.h>

#include "l10n/app_language.h"

namespace {

using zelmor::LocalizedText;
using Json = nlohmann::ordered_json;

// Records a failure and returns an empty string when the value holds no text, so a bad row does
// not stop the rest of the table.
QString textOf(const char* value, const char* language) {
  const std::optional<LocalizedText> text = LocalizedText::from(Json::parse(value));
  EXPECT_TRUE(text.has_value());
  return text ? text->textFor(QString::fromLatin1(language)) : QString();
}

TEST(LocalizedText, KeepsOnlyNonEmptyTextsInOrder) {
  EXPECT_FALSE(LocalizedText::from(Json::parse(R"("")")));
  EXPECT_FALSE(LocalizedText::from(Json::parse("7")));
  EXPECT_FALSE(LocalizedText::from(Json::parse("null")));
  EXPECT_FALSE(LocalizedText::from(Json::parse(R"(["hi"])")));
  EXPECT_FALSE(LocalizedText::from(Json::parse(R"({"en":"","de":3})")));
  EXPECT_FALSE(LocalizedText::from(Json::parse("{}")));

  // A bare string is filed under "*", so it goes through the same lookup as an object and serves
  // any language.
  const auto single = LocalizedText::from(Json::parse(R"("Hello")"));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->entries(),
            (std::vector<std::pair<QString, QString>>{{QStringLiteral("*"), QStringLiteral("Hello")}}));
  // Empty and non-string members are dropped one by one without spoiling the rest. The key stays
  // "EN" as written; case is ignored at lookup.
  const auto mixed = LocalizedText::from(Json::parse(R"({"EN":"Hello","de":"","fr":1,"ru":"Привет"})"));
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->entries(),
            (std::vector<std::pair<QString, QString>>{{QStringLiteral("EN"), QStringLiteral("Hello")},
                                                      {QStringLiteral("ru"), QStringLiteral("Привет")}}));
}

TEST(LocalizedText, FallsBackFromTheLanguageToItsBaseEnglishStarAndTheFirst) {
  // The order of the steps shows where two could match: "pt-BR" takes "pt" although "en" is there,
  // and "de" takes "en" although "*" comes first in the object.
  const struct {
    const char* value;
    const char* language;
    const char* text;
  } cases[] = {
      {R"({"EN":"Hello","de":""})", "fr", "Hello"},
      {R"({"pt-BR":"Olá BR","pt":"Olá"})", "pt-BR", "Olá BR"},
      {R"({"pt-br":"Olá BR","pt":"Olá"})", "PT-BR", "Olá BR"},
      {R"({"pt":"Olá","en":"Hi"})", "pt-BR", "Olá"},
      {R"({"*":"Any","en":"Hi"})", "de", "Hi"},
      {R"({"*":"Any","ru":"Привет"})", "de", "Any"},
      {R"({"ru":"Привет","uk":"Привіт"})", "de", "Привет"},
      {R"({"De":"Erst","de":"Zweit"})", "de", "Zweit"},  // a later key wins over a like one
      {R"("Plain")", "ja", "Plain"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.value) + " / " + row.language);
    EXPECT_EQ(textOf(row.value, row.language), QString::fromUtf8(row.text));
  }
}

TEST(LocalizedText, TextFollowsTheAppLanguage) {
  // The language is state shared by the whole process, so it is reset before anything relies on
  // its default.
  zelmor::AppLanguage::resetForTesting();
  ASSERT_EQ(zelmor::AppLanguage::current(), QStringLiteral("en"));
  EXPECT_EQ(LocalizedText::from(Json::parse(R"({"de":"Hallo","en":"Hello"})"))->text(),
            QStringLiteral("Hello"));
}

}  // namespace

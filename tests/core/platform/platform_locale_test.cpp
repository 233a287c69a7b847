/*
 * Checks that a locale name is cut to its lower-case language code: territory, encoding and
 * modifier are dropped, old codes such as "iw" are replaced, and "C" and "POSIX" give English.
 */
#include "core/platform/platform_locale.h"

#include <gtest/gtest.h>

namespace {

using zelmor::PlatformLocale;

TEST(PlatformLocale, TheLanguageCodeReplacesDeprecatedCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"iw_IL", "he"}, {"in", "id"},         {"ji", "yi"}, {"de_DE.UTF-8", "de"}, {"pt-BR", "pt"},
      {"zh_TW", "zh"}, {"ru_RU@euro", "ru"}, {"C", "en"},  {"POSIX", "en"},       {"Xq_ZZ", "xq"},
  };
  for (const auto& [name, code] : cases)
    EXPECT_EQ(PlatformLocale::languageCodeOf(QString::fromLatin1(name)), QString::fromLatin1(code)) << name;
}

}  // namespace

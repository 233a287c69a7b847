/*
 * Runs the rate formatter over a table of byte counts and languages, choosing the language before
 * each case and resetting the process-wide state after it.
 */
#include "ui/desktop/kit/format_rate.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include "core/platform/preferences.h"
#include "l10n/app_language.h"
#include "l10n/strings.h"

namespace {

using zelmor::AppLanguage;
using zelmor::formatRate;

struct RateCase {
  const char* language;
  std::int64_t bytesPerSecond;
  const char* shown;
};

class FormatRateTest : public ::testing::TestWithParam<RateCase> {
protected:
  // Choosing a language changes static state that would otherwise carry over into later tests.
  void TearDown() override {
    AppLanguage::resetForTesting();
    zelmor::Strings::resetForTesting();
    zelmor::Preferences::resetForTesting();
  }
};

TEST_P(FormatRateTest, GivesWholeKilobytesBelowAMillionElseMegabytesWithTheLanguagesSeparator) {
  const RateCase& c = GetParam();
  // choose() is a coroutine, so the test waits for it to finish before formatting; the assertion
  // then stops a case whose language was not taken.
  QCoro::waitFor(AppLanguage::choose(QString::fromLatin1(c.language)));
  ASSERT_EQ(AppLanguage::current(), QString::fromLatin1(c.language));
  EXPECT_EQ(formatRate(c.bytesPerSecond), QString::fromUtf8(c.shown));
}

// Units are decimal: 999,499 / 1000 = 999.499 gives 999 KB/s, and 12,345,678 / 1,000,000 gives
// 12.3 MB/s, with a comma in German.
INSTANTIATE_TEST_SUITE_P(
    Rates, FormatRateTest,
    ::testing::Values(RateCase{"en", 0, "0 KB/s"}, RateCase{"en", 999'499, "999 KB/s"},
                      // Halves round up, and the megabyte form waits for 1,000,000.
                      RateCase{"en", 999'500, "1000 KB/s"}, RateCase{"en", 1'000'000, "1.0 MB/s"},
                      RateCase{"de", 1'000'000, "1,0 MB/s"}, RateCase{"en", 12'345'678, "12.3 MB/s"},
                      RateCase{"de", 12'345'678, "12,3 MB/s"}, RateCase{"de", 999'499, "999 KB/s"}));

}  // namespace

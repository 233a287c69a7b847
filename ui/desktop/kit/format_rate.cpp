/*
 * Scales a byte rate in steps of 1000, then wraps the number in a unit text and that in the speed
 * text.
 */
#include "ui/desktop/kit/format_rate.h"

#include <cmath>

#include "l10n/app_language.h"
#include "l10n/l10n.h"

namespace zelmor {

QString formatRate(std::int64_t bytesPerSecond) {
  if (bytesPerSecond < 1'000'000) {
    // The unit is chosen before rounding, so 999,600 shows as 1000 kilobytes.
    const auto kilobytes = static_cast<int>(std::llround(static_cast<double>(bytesPerSecond) / 1000.0));
    return L10n::vPNSpeed(L10n::androidUnitKilobytes(kilobytes));
  }
  QString megabytes = QString::number(static_cast<double>(bytesPerSecond) / 1'000'000.0, 'f', 1);
  // QString::number writes a dot whatever the locale, so 2,540,000 gives "2.5", then "2,5" outside
  // English.
  if (AppLanguage::current() != QStringLiteral("en")) megabytes.replace(u'.', u',');
  return L10n::vPNSpeed(L10n::androidUnitMegabytes(megabytes));
}

}  // namespace zelmor

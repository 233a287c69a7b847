/*
 * Resolves the input to a flag code, then tries text sources in order until one has a name.
 * Without a flag code the input comes back unchanged.
 */
#include "ui/widgets/country_name.h"

#include <optional>

#include "l10n/l10n.h"
#include "l10n/strings.h"
#include "ui/widgets/flag_asset.h"

namespace zelmor {

QString countryName(const QString& codeOrName) {
  const std::optional<QString> code = flagAsset(codeOrName);
  if (!code) return codeOrName;
  // The flag code "uk" is looked up as "GB"; other codes are just upper-cased, so "de" reads
  // "place.country.DE".
  const QString key = *code == QStringLiteral("uk") ? QStringLiteral("GB") : code->toUpper();
  if (const std::optional<QString> place = Strings::optional(QStringLiteral("place.country.") + key))
    return *place;
  if (key == QStringLiteral("DE")) return L10n::androidCountryDE();
  if (key == QStringLiteral("NL")) return L10n::androidCountryNL();
  if (key == QStringLiteral("GB")) return L10n::androidCountryGB();
  if (key == QStringLiteral("CA")) return L10n::androidCountryCA();
  if (key == QStringLiteral("SG")) return L10n::androidCountrySG();
  if (key == QStringLiteral("AU")) return L10n::androidCountryAU();
  return flagEnglishName(*code);
}

}  // namespace zelmor

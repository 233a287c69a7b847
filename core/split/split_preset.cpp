/*
 * Chooses a text for the app language by trying ever broader codes, and defines the local network
 * preset's id.
 */
#include "core/split/split_preset.h"

#include "l10n/app_language.h"

namespace zelmor {

const QString SplitPreset::localNetworkId = QStringLiteral("local_network");

std::optional<QString> SplitPreset::pick(const Texts& texts) {
  const auto find = [&texts](const QString& code) -> std::optional<QString> {
    for (const auto& [language, text] : texts)
      if (language == code) return text;
    return std::nullopt;
  };
  const QString language = AppLanguage::current();
  if (auto text = find(language)) return text;
  // "pt-BR" tries "pt" here; a code without "-" repeats the first search and finds nothing new.
  if (auto text = find(language.section(QLatin1Char('-'), 0, 0))) return text;
  if (auto text = find(QStringLiteral("en"))) return text;
  if (!texts.empty()) return texts.front().second;
  return std::nullopt;
}

}  // namespace zelmor

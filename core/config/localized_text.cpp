/*
 * Turns a JSON text, or an object of texts keyed by language, into an ordered list of pairs, and
 * later picks one for a language. The lookup table is rebuilt from that list on each pick, so the
 * list stays in the order received.
 */
#include "core/config/localized_text.h"

#include <QHash>

#include "l10n/app_language.h"

namespace zelmor {

std::optional<LocalizedText> LocalizedText::from(const nlohmann::ordered_json& value) {
  LocalizedText text;
  if (value.is_string()) {
    const QString single = QString::fromStdString(value.get_ref<const std::string&>());
    if (single.isEmpty()) return std::nullopt;
    text._entries.emplace_back(QStringLiteral("*"), single);
    return text;
  }
  if (!value.is_object()) return std::nullopt;
  for (const auto& [key, member] : value.items()) {
    if (!member.is_string() || member.get_ref<const std::string&>().empty()) continue;
    text._entries.emplace_back(QString::fromStdString(key),
                               QString::fromStdString(member.get_ref<const std::string&>()));
  }
  if (text._entries.empty()) return std::nullopt;
  return text;
}

QString LocalizedText::text() const {
  return textFor(AppLanguage::current());
}

QString LocalizedText::textFor(const QString& language) const {
  if (_entries.empty()) return {};
  QHash<QString, QString> byKey;
  for (const auto& [key, value] : _entries)
    byKey.insert(key.toLower(), value);  // a later key wins over one that lower-cases alike
  const QString code = language.toLower();
  // For "pt-BR" the keys tried are "pt-br", "pt", "en" and "*". A code without "-" is its own
  // first section, so it is merely tried twice.
  for (const QString& candidate :
       {code, code.section(QLatin1Char('-'), 0, 0), QStringLiteral("en"), QStringLiteral("*")})
    if (const auto found = byKey.constFind(candidate); found != byKey.constEnd()) return *found;
  return _entries.front().second;
}

}  // namespace zelmor

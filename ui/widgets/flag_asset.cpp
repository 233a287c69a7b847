/*
 * Answers lookups from one table of carried flags, whose order flagCodes keeps. Codes are lower
 * case: flagAsset folds the case of its input, while flagEnglishName compares exactly, so "US"
 * passed straight to it gives an empty text.
 */
#include "ui/widgets/flag_asset.h"

#include <array>
#include <utility>

namespace zelmor {

namespace {

constexpr std::array<std::pair<const char*, const char*>, 7> carried{{
    {"de", "Germany"},
    {"nl", "Netherlands"},
    {"us", "USA"},
    {"uk", "United Kingdom"},
    {"ca", "Canada"},
    {"sg", "Singapore"},
    {"au", "Australia"},
}};

}  // namespace

const QStringList& flagCodes() {
  static const QStringList codes = [] {
    QStringList list;
    for (const auto& [code, name] : carried)
      list.append(QLatin1String(code));
    return list;
  }();
  return codes;
}

std::optional<QString> flagAsset(const std::optional<QString>& codeOrName) {
  if (!codeOrName) return std::nullopt;
  const QString lower = codeOrName->toLower();
  // A text of two letters is judged as a code alone and does not reach the name search.
  if (lower.size() == 2) {
    if (lower == QStringLiteral("gb")) return QStringLiteral("uk");
    if (flagCodes().contains(lower)) return lower;
    return std::nullopt;
  }
  for (const auto& [code, name] : carried) {
    // The table's names have capitals, so they are folded too: "Usa" and "USA" both become "usa"
    // and give "us".
    if (lower == QLatin1String(name).toString().toLower()) return QLatin1String(code).toString();
  }
  if (lower == QStringLiteral("united states")) return QStringLiteral("us");
  return std::nullopt;
}

QString flagEnglishName(const QString& code) {
  for (const auto& [carriedCode, name] : carried) {
    if (code == QLatin1String(carriedCode)) return QLatin1String(name).toString();
  }
  return {};
}

// The code is not checked here; pass one that flagCodes holds.
QString flagAssetPath(const QString& code) {
  return QStringLiteral(":/assets/images/flag_") + code + QStringLiteral(".png");
}

}  // namespace zelmor

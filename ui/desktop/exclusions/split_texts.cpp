/*
 * Turns the state of the split-tunnelling store into short texts and icon names for the page. The
 * functions keep no state of the store between calls, so a text is as fresh as the call that made
 * it and must be asked for again after a change.
 */
#include "ui/desktop/exclusions/split_texts.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

#include "core/split/split_tunneling.h"
#include "l10n/l10n.h"
#include "ui/widgets/country_name.h"

namespace zelmor::split_texts {

// A title that is present but empty also falls back to the id, so a row is not left nameless.
QString presetTitle(const SplitPreset& preset) {
  const std::optional<QString> title = SplitPreset::pick(preset.title);
  return title && !title->isEmpty() ? *title : preset.id;
}

// With five services, three on gives "3/5" and five on gives "5". A preset without services gives
// "0", since none on equals the total.
QString presetCount(const SplitPreset& preset) {
  const auto total = static_cast<int>(preset.services.size());
  const auto on = static_cast<int>(
      std::count_if(preset.services.begin(), preset.services.end(),
                    [](const SplitService& service) { return SplitTunneling::isServiceOn(service); }));
  return on == total ? QString::number(total)
                     : QString::number(on) + QLatin1Char('/') + QString::number(total);
}

QString universalCount() {
  const std::vector<SplitPreset> universal = SplitTunneling::universalPresets();
  const auto on = std::count_if(universal.begin(), universal.end(),
                                [](const SplitPreset& preset) { return SplitTunneling::isOn(preset); });
  return QString::number(on) + QLatin1Char('/') + QString::number(universal.size());
}

QString countryTitle() {
  const QString code = SplitTunneling::country().value_or(QStringLiteral("RU"));
  return code == QStringLiteral("RU") ? L10n::desktopCountryRU() : countryName(code);
}

// Returns a copy, and the first match wins: a country preset hides a universal one with the same
// id.
std::optional<SplitPreset> findPreset(const QString& id) {
  for (const auto* presets : {&SplitTunneling::presets(), &SplitTunneling::universal()})
    for (const SplitPreset& preset : *presets)
      if (preset.id == id) return preset;
  return std::nullopt;
}

QString presetIcon(const QString& name) {
  static const QHash<QString, QString> icons{
      {QStringLiteral("card"), QStringLiteral("credit_card")},
      {QStringLiteral("building"), QStringLiteral("account_balance")},
      {QStringLiteral("bag"), QStringLiteral("shopping_bag")},
      {QStringLiteral("antenna"), QStringLiteral("cell_tower")},
      {QStringLiteral("people"), QStringLiteral("people")},
      {QStringLiteral("play"), QStringLiteral("play_arrow")},
      {QStringLiteral("car"), QStringLiteral("local_taxi")},
      {QStringLiteral("lock"), QStringLiteral("lock")},
      {QStringLiteral("sparkles"), QStringLiteral("auto_awesome")},
      {QStringLiteral("wifi"), QStringLiteral("wifi")},
      {QStringLiteral("video"), QStringLiteral("videocam")},
      {QStringLiteral("gamepad"), QStringLiteral("sports_esports")},
  };
  return icons.value(name, QStringLiteral("public"));
}

// "/opt/tools/foo" splits into four parts, the first one empty, and gives "/…/tools". "/opt/foo"
// has three and gives "/opt".
QString shortPath(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('/'));
  if (parts.size() <= 3) return parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
  return parts.first() + QStringLiteral("/…/") + parts.at(parts.size() - 2);
}

}  // namespace zelmor::split_texts

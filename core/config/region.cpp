/*
 * Holds one country for the process and derives from it whether IKEv2 is blocked. The country
 * comes from the preferences at load, is overwritten in memory and in the preferences by a
 * refresh, and is worked out from the locale on each call while none is stored. The restriction
 * checks combine it with the remote rules when asked, so their answers can change after a refresh
 * or a new remote configuration.
 */
#include "core/config/region.h"

#include <QHash>
#include <QRegularExpression>

#include "core/api/config_api.h"
#include "core/config/remote_config.h"
#include "core/platform/platform_locale.h"
#include "core/platform/preferences.h"

namespace zelmor {

namespace {

const QString countryKey = QStringLiteral("region.country");

struct State {
  std::optional<QString> stored;
  std::optional<ConnectionInfo> homeInfo;
  std::optional<QString> localeName;  // tests only
};

State& state() {
  static State instance;
  return instance;
}

}  // namespace

void Region::load() {
  // A value stored before codes were checked may hold anything, a CR or LF included.
  std::optional<QString> stored = Preferences::textValue(countryKey);
  if (stored && isCountryCode(*stored))
    state().stored = stored->toUpper();
  else
    state().stored.reset();
}

bool Region::isCountryCode(const QString& code) {
  const auto letter = [](QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
  };
  // The size is tested first, so both index accesses stay in range.
  return code.size() == 2 && letter(code[0]) && letter(code[1]);
}

std::optional<QString> Region::countryOfLocale(const QString& localeName) {
  // The capture ends at the next separator: "de_DE.UTF-8" gives "DE". A name without a second
  // part, such as "C" or "en", does not match and gives none.
  static const QRegularExpression country(QStringLiteral("^[^_\\-.@]+[_\\-]([^_\\-.@]+)"));
  const QRegularExpressionMatch match = country.match(localeName);
  if (!match.hasMatch()) return std::nullopt;
  static const QHash<QString, QString> replaced{
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
      {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
      {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
  // Upper case comes before the lookup because the table's keys are upper case: "de_dd" becomes
  // "DD", then "DE". A code missing from the table is returned as it is.
  const QString code = match.captured(1).toUpper();
  return replaced.value(code, code);
}

std::optional<QString> Region::country() {
  if (state().stored) return state().stored;
  return countryOfLocale(state().localeName.value_or(PlatformLocale::name()));
}

QCoro::Task<Parsed<ConnectionInfo>> Region::refresh(bool tunnelUp) {
  const std::optional<nlohmann::ordered_json> answer =
      co_await ConfigApi::getJson(QStringLiteral("connection"));
  if (!answer) co_return Parsed<ConnectionInfo>{};
  Parsed<ConnectionInfo> parsed = ConnectionInfo::fromJson(*answer);
  if (!parsed) co_return parsed;
  if (parsed.value->countryCode && isCountryCode(*parsed.value->countryCode) && !tunnelUp) {
    const QString code = parsed.value->countryCode->toUpper();
    // Memory and preference get the same upper-case code, so country() changes at once and the
    // next load finds it too.
    state().stored = code;
    Preferences::setText(countryKey, code);
  }
  co_return parsed;
}

bool Region::blocksIKEv2(const QString& country) {
  const QString code = country.toUpper();
  const auto& rules = RemoteConfig::regions();
  // A rule that leaves ikev2Blocked unset falls through to the built-in pair below, while an
  // explicit false for "RU" lifts the block.
  if (const auto rule = rules.find(code); rule != rules.end() && rule->second.ikev2Blocked)
    return *rule->second.ikev2Blocked;
  return code == QStringLiteral("RU") || code == QStringLiteral("CN");
}

bool Region::isRestricted() {
  const std::optional<QString> code = country();
  return code && blocksIKEv2(*code);
}

bool Region::isRussia() {
  // Being in the country is not enough: when a remote rule sets ikev2Blocked to false for "RU",
  // this gives false there as well.
  return isRestricted() && country() == QStringLiteral("RU");
}

bool Region::isChina() {
  return isRestricted() && country() == QStringLiteral("CN");
}

std::optional<ConnectionInfo> Region::homeInfo() {
  return state().homeInfo;
}

void Region::setHomeInfo(std::optional<ConnectionInfo> info) {
  state().homeInfo = std::move(info);
}

void Region::setLocaleNameForTesting(std::optional<QString> name) {
  state().localeName = std::move(name);
}

void Region::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor

/*
 * Collects the app's current facts, formats them as diagnostics text, checks and remembers an
 * e-mail address, and posts tickets. Gathering and formatting are separate steps joined by
 * `Facts`, so the text depends on nothing but the values passed in. The class keeps no state of
 * its own: the address and the consent flag live in the preference store.
 */
#include "core/diagnostics/support_service.h"

#include <QStringList>
#include <QSysInfo>

#include "core/api/config_api.h"
#include "core/app_info.h"
#include "core/config/region.h"
#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/random_uuid.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/app_language.h"

namespace zelmor {

namespace {

const QString emailKey = QStringLiteral("support.email");
// The same key that `Funnel::setConsented` writes; if the two differed, `send` would not see the
// user's answer.
const QString consentKey = QStringLiteral("privacyAnswered");

}  // namespace

QString SupportService::newTicketId() {
  return randomUuid();
}

SupportService::Facts SupportService::currentFacts(const QString& tunnelState,
                                                   std::optional<QString> server) {
  Facts facts;
  facts.version = AppInfo::version();
  facts.build = AppInfo::build();
  facts.device = QSysInfo::prettyProductName();
  facts.language = AppLanguage::current();
  facts.country = Region::country();
  // Set only when the country is known and blocks IKEv2; otherwise the diagnostics show "none"
  // beside the country.
  if (facts.country && Region::blocksIKEv2(*facts.country)) facts.regionRules = facts.country;
  facts.tunnelState = tunnelState;
  facts.server = std::move(server);
  facts.mode = connection_mode::name(ProtocolSettings::mode());
  facts.doubleHop = ProtocolSettings::doubleHop();
  facts.doubleHopEntry = ProtocolSettings::entryLocation();
  // Without a registration `deviceId` stays empty and `diagnostics` leaves its line out.
  if (const std::optional<Registration> registration = DeviceIdentity::registration())
    facts.deviceId = registration->deviceId;
  return facts;
}

bool SupportService::isEmailValid(const QString& text) {
  // Only this copy is trimmed: outer spaces pass the check, but the caller's text still has them
  // when it is saved or sent.
  const QString trimmed = text.trimmed();
  if (trimmed.contains(QLatin1Char(' '))) return false;
  const QStringList pieces = trimmed.split(QLatin1Char('@'), Qt::SkipEmptyParts);
  if (pieces.size() != 2) return false;
  const QString& domain = pieces[1];
  return domain.contains(QLatin1Char('.')) && !domain.endsWith(QLatin1Char('.'));
}

QString SupportService::savedEmail() {
  return Preferences::textValue(emailKey).value_or(QString());
}

void SupportService::saveEmail(const QString& email) {
  Preferences::setText(emailKey, email);
}

QString SupportService::diagnostics(const Facts& facts) {
  // Seven lines are always present, with "?" or "none" for absent values. Where a line takes two
  // values, one `arg` call fills both, so a "%2" inside the first value is not replaced by the
  // second. Double VPN reads "off" even if an entry is stored; when on, entry "se" gives "on via
  // se", and an absent or empty entry gives "auto".
  QStringList lines{
      QStringLiteral("App: %1 (%2)").arg(facts.version, facts.build),
      QStringLiteral("Device: ") + facts.device,
      QStringLiteral("Language: %1, region %2")
          .arg(facts.language, facts.country.value_or(QStringLiteral("?"))),
      QStringLiteral("Region rules: ") + facts.regionRules.value_or(QStringLiteral("none")),
      QStringLiteral("VPN: ") + facts.tunnelState,
      QStringLiteral("Server: ") + facts.server.value_or(QStringLiteral("none")),
      QStringLiteral("Mode: %1, Double VPN %2")
          .arg(facts.mode, !facts.doubleHop ? QStringLiteral("off")
                           : facts.doubleHopEntry && !facts.doubleHopEntry->isEmpty()
                               ? QStringLiteral("on via ") + *facts.doubleHopEntry
                               : QStringLiteral("auto")),
  };
  if (facts.deviceId && !facts.deviceId->isEmpty()) lines << QStringLiteral("Device ID: ") + *facts.deviceId;
  if (facts.extra && !facts.extra->isEmpty()) lines << *facts.extra;
  return lines.join(QLatin1Char('\n'));
}

// The ticket is taken by value so that the coroutine owns it while suspended. False covers both
// missing consent and a ticket that was not accepted; the caller cannot tell them apart.
QCoro::Task<bool> SupportService::send(SupportTicket ticket) {
  if (!Preferences::boolValue(consentKey).value_or(false)) co_return false;
  const std::optional<QByteArray> accepted =
      co_await ConfigApi::send(QStringLiteral("support"), ticket.toJson());
  co_return accepted.has_value();
}

}  // namespace zelmor

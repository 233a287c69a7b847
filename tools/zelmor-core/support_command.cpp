/*
 * Turns command-line options into a support ticket and sends it. The options are checked
 * completely first, so a wrong command loads no store and opens no log. The stores are then loaded
 * because the ticket's language and the optional diagnostics are read from shared state.
 */
#include "tools/zelmor-core/support_command.h"

#include <cstdio>

#include "core/analytics/analytics.h"
#include "core/app_config.h"
#include "core/config/region.h"
#include "core/device/device_identity.h"
#include "core/diagnostics/support_reason.h"
#include "core/diagnostics/support_service.h"
#include "core/platform/preferences.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/app_language.h"

namespace zelmor::cli {

namespace {

int usage() {
  std::fputs(
      "usage: zelmor-core support --reason <wire> --email <address> --message <text> [--diagnostics]\n",
      stderr);
  return 2;
}

}  // namespace

QCoro::Task<int> supportCommand(QStringList arguments, bool (*startLog)(const QStringList&)) {
  std::optional<QString> reason, email, message;
  bool withDiagnostics = false;
  const QStringList options = arguments.mid(1);
  for (qsizetype i = 0; i < options.size(); ++i) {
    const QString& name = options[i];
    if (name == QStringLiteral("--diagnostics")) {
      withDiagnostics = true;
      continue;
    }
    // Past this point an option needs a value, so a name in last place ends in the usage text.
    if (i + 1 >= options.size()) co_return usage();
    // The next argument is taken as it is, even if it looks like an option; when an option is
    // repeated, the last value stays.
    const QString value = options[++i];
    if (name == QStringLiteral("--reason"))
      reason = value;
    else if (name == QStringLiteral("--email"))
      email = value.trimmed();
    else if (name == QStringLiteral("--message"))
      message = value.trimmed();
    else
      co_return usage();
  }
  // The presence tests come first, so the short-circuit keeps an absent reason or address from
  // being dereferenced.
  if (!reason || !email || !message || !supportReasonFromWire(*reason) ||
      !SupportService::isEmailValid(*email))
    co_return usage();

  if (!startLog(arguments)) co_return 1;
  AppConfig::load();
  Preferences::load();
  Analytics::load();
  co_await DeviceIdentity::loadRegistration();
  Region::load();
  ProtocolSettings::load();
  co_await AppLanguage::load();

  // The fields are filled by position, so their order must match the struct; the last one, the
  // diagnostics, starts empty.
  SupportTicket ticket{SupportService::newTicketId(), *reason, *message, *email, AppLanguage::current(), {}};
  if (withDiagnostics) {
    // A command has no connection of its own to report.
    const SupportService::Facts facts =
        SupportService::currentFacts(QStringLiteral("disconnected"), std::nullopt);
    ticket.diagnostics = SupportService::diagnostics(facts);
  }
  // Saved before the sending, so the address is kept even when the ticket does not go out.
  SupportService::saveEmail(*email);
  if (!co_await SupportService::send(ticket)) {
    std::puts("not sent");
    co_return 1;
  }
  std::printf("sent %s\n", qPrintable(ticket.id));
  co_return 0;
}

}  // namespace zelmor::cli

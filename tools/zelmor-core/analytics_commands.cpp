/*
 * Runs the consent, analytics and reports subcommands as coroutines whose result is the process
 * exit code. analyticsCommands picks one by the first word; the command then opens the log, loads
 * the stores and only after that changes or sends anything, because the stores are shared by the
 * whole process and are read from there. Wrong arguments end a command before the log is opened.
 */
#include "tools/zelmor-core/analytics_commands.h"

#include <cstdio>

#include "core/analytics/analytics.h"
#include "core/analytics/connection_reports.h"
#include "core/analytics/desktop_amplitude.h"
#include "core/app_config.h"
#include "core/device/device_identity.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"

namespace zelmor::cli {

namespace {

using namespace std::chrono_literals;

// The stores as start-up loads them, as far as analytics and reports need them.
QCoro::Task<> loadStores() {
  AppConfig::load();
  Preferences::load();
  Funnel::load();
  co_await DeviceIdentity::load();
  Analytics::load();
}

}  // namespace

// Does not look at the arguments beyond passing them to the log; analyticsCommands has already
// refused extra ones. They are taken by value because a coroutine outlives its first suspension
// and needs its own copy.
QCoro::Task<int> consentCommand(QStringList arguments, std::function<bool(const QStringList&)> startLog) {
  if (!startLog(arguments)) co_return 1;
  co_await loadStores();
  Funnel::setConsented(true);
  Analytics::setAllowed(true);
  co_await Analytics::flush();
  const std::optional<QString> id = Analytics::analyticsId();
  std::printf("analytics id %s\n", id ? qPrintable(*id) : "none");
  const std::shared_ptr<DesktopAmplitude> uploader = Analytics::uploader();
  // Counted after the flush, so this is what the flush left behind; without an uploader it is 0.
  std::printf("queued %zu\n", uploader ? uploader->queue().size() : std::size_t{0});
  co_return 0;
}

QCoro::Task<int> analyticsCommand(QStringList arguments, std::function<bool(const QStringList&)> startLog) {
  // The whole list is compared, so a missing, different or extra word ends in the usage text.
  if (arguments != QStringList{QStringLiteral("analytics"), QStringLiteral("off")}) {
    std::fputs("usage: zelmor-core analytics off\n", stderr);
    co_return 2;
  }
  if (!startLog(arguments)) co_return 1;
  co_await loadStores();
  Analytics::setAllowed(false);
  co_return 0;
}

QCoro::Task<int> reportsCommand(QStringList arguments, std::function<bool(const QStringList&)> startLog) {
  if (arguments != QStringList{QStringLiteral("reports"), QStringLiteral("flush")}) {
    std::fputs("usage: zelmor-core reports flush\n", stderr);
    co_return 2;
  }
  if (!startLog(arguments)) co_return 1;
  co_await loadStores();
  // The counter is not reset here, so the command prints a difference: 2 before and 5 after gives
  // "uploads 3".
  const int before = ConnectionReports::_uploadsStarted();
  co_await ConnectionReports::_sendIfDue();
  // Each accepted upload sets the next one off after the spacing; an upload that left the queue as
  // it was sets off none.
  while (ConnectionReports::_draining())
    co_await delay(100ms);
  std::printf("uploads %d\n", ConnectionReports::_uploadsStarted() - before);
  std::printf("queued %zu\n", ConnectionReports::_readQueue().size());
  co_return 0;
}

bool isAnalyticsCommand(const QStringList& arguments) {
  return !arguments.isEmpty() &&
         (arguments.first() == QStringLiteral("consent") ||
          arguments.first() == QStringLiteral("analytics") || arguments.first() == QStringLiteral("reports"));
}

QCoro::Task<int> analyticsCommands(QStringList arguments, std::function<bool(const QStringList&)> startLog) {
  // Needs a non-empty list that isAnalyticsCommand accepted: whatever is neither "analytics" nor
  // "reports" is handled as "consent".
  if (arguments.first() == QStringLiteral("analytics"))
    co_return co_await analyticsCommand(std::move(arguments), std::move(startLog));
  if (arguments.first() == QStringLiteral("reports"))
    co_return co_await reportsCommand(std::move(arguments), std::move(startLog));
  if (arguments.size() != 1) {
    std::fputs("usage: zelmor-core consent\n", stderr);
    co_return 2;
  }
  co_return co_await consentCommand(std::move(arguments), std::move(startLog));
}

}  // namespace zelmor::cli

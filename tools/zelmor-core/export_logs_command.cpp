/*
 * Loads the stores, gives the tunnel a limited time to report, then lets LogBundle export with the
 * same controller and prints the resulting path. A missing status is only noted on standard error
 * and the export goes ahead; once the log is open, the exit code depends on the export. Messages
 * go to standard error, which leaves the path as the command's own standard output.
 */
#include "tools/zelmor-core/export_logs_command.h"

#include <chrono>
#include <cstdio>

#include "core/analytics/analytics.h"
#include "core/app_config.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop_settings.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/diagnostics/log_bundle.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"

namespace zelmor::cli {

namespace {

constexpr std::chrono::seconds statusWait{10};

}  // namespace

QCoro::Task<int> exportLogsCommand(QStringList arguments, bool (*startLog)(const QStringList&)) {
  if (arguments.size() != 1) {
    std::fputs("usage: zelmor-core export-logs\n", stderr);
    co_return 2;
  }
  if (!startLog(arguments)) co_return 1;
  AppConfig::load();
  Preferences::load();
  Analytics::load();
  Funnel::load();
  DesktopSettings::load();
  Region::load();
  RemoteConfig::load();
  ProtocolSettings::load();
  ServerCatalog::load();
  co_await DeviceIdentity::load();
  co_await AwgIdentity::load();
  AppUpdate::load();

  ConnectionController controller;
  bool statusCame = false;
  // Connected right after the controller is made and before the first wait, so a change during the
  // waiting is noticed. The lambda writes to a local variable by reference, so the connection is
  // cut once the wait is over.
  const QMetaObject::Connection watch =
      QObject::connect(&controller, &ConnectionController::changed, [&statusCame] { statusCame = true; });
  const Clock::Instant start = Clock::current().monotonicNow();
  while (!statusCame && elapsedSince(start) < statusWait)
    co_await delay(std::chrono::milliseconds(50));
  QObject::disconnect(watch);
  if (!statusCame) std::fputs("zelmor-core: no status from the tunnel service\n", stderr);

  const std::optional<QString> path = co_await LogBundle::exportBundle(controller);
  // Done before the path is tested, so a failed export releases the controller too.
  controller.dispose();
  if (!path) {
    std::fputs("zelmor-core: the bundle was not written (see the app log)\n", stderr);
    co_return 1;
  }
  std::printf("%s\n", qPrintable(*path));
  co_return 0;
}

}  // namespace zelmor::cli

/*
 * Brings the configuration up to date, runs the update check and prints the state it ended in,
 * then starts the installer if asked. The stores are loaded and the refresh is awaited before the
 * check, so the check works with what that fetch left.
 */
#include "tools/zelmor-core/update_command.h"

#include <cstdio>

#include "core/analytics/analytics.h"
#include "core/app_config.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/update/app_update.h"

namespace zelmor::cli {

QCoro::Task<int> updateCommand(QStringList arguments, bool (*startLog)(const QStringList&)) {
  const QStringList options = arguments.mid(1);
  // Compares the whole list, so `--install` given twice or with anything else is refused.
  const bool install = options == QStringList{QStringLiteral("--install")};
  if (!options.isEmpty() && !install) {
    std::fputs("usage: zelmor-core update [--install]\n", stderr);
    co_return 2;
  }
  if (!startLog(arguments)) co_return 1;
  AppConfig::load();
  Preferences::load();
  Analytics::load();
  // The registration signs the configuration's fetch; without one it goes unsigned.
  co_await DeviceIdentity::loadRegistration();
  Region::load();
  RemoteConfig::load();
  co_await RemoteConfig::refresh({.force = true});
  AppUpdate::load();
  co_await AppUpdate::check();

  std::printf("state %s\n", qPrintable(updateStateName(AppUpdate::state())));
  // The path is an optional, so it is tested along with the state before it is dereferenced.
  if (AppUpdate::state() == UpdateState::ready && AppUpdate::installerPath())
    std::printf("installer %s\n", qPrintable(*AppUpdate::installerPath()));
  std::printf("ready since last run %s\n", AppUpdate::readySinceLastRun() ? "true" : "false");
  if (!install) co_return 0;
  // The answer of this call, not the state printed above, decides between exit codes 0 and 1.
  const bool started = AppUpdate::install();
  std::printf("%s\n", started ? "install started" : "install failed");
  co_return started ? 0 : 1;
}

}  // namespace zelmor::cli

/*
 * Runs the app's real start-up and one server sync without a window, then prints what they left in
 * the shared stores. Start-up must succeed before the controller is made, since the sync works
 * through that controller. Both sync outcomes share one ending, which flushes the output, disposes
 * of the controller and sends off analytics.
 */
#include "tools/zelmor-core/start_command.h"

#include <cstdio>

#include "core/analytics/analytics.h"
#include "core/app_startup.h"
#include "core/config/region.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/server_sync.h"
#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"

namespace zelmor::cli {

namespace {

// An absent value prints as "none", so a missing fact still has its line.
void print(const QString& name, const std::optional<QString>& value) {
  std::printf("%s %s\n", qPrintable(name), qPrintable(value.value_or(QStringLiteral("none"))));
}

}  // namespace

QCoro::Task<int> startCommand(QStringList arguments) {
  // Nothing needs disposing of on this early return, as the controller does not exist yet.
  try {
    co_await AppStartup::run(arguments, AppStartup::coreLoaders());
  } catch (const StartupFailed& failure) {
    std::fprintf(stderr, "zelmor-core: %s\n", failure.what());
    co_return 1;
  }

  ConnectionController controller;
  const SyncOutcome outcome = co_await syncWithServer(controller);
  int code = 0;
  // A stopped sync prints only its step and error; the facts are left out, since the stores may be
  // only partly filled.
  if (outcome.step != SyncStep::none) {
    std::printf("sync stopped at %s: %s\n", qPrintable(syncStepName(outcome.step)),
                qPrintable(outcome.error));
    code = 3;
  } else {
    const std::optional<Registration> registration = DeviceIdentity::registration();
    print(QStringLiteral("device"), registration ? std::optional(registration->deviceId) : std::nullopt);
    print(QStringLiteral("region"), Region::country());
    const std::optional<ConnectionInfo> home = Region::homeInfo();
    print(QStringLiteral("home"), home ? std::optional(home->ip) : std::nullopt);
    std::printf("servers %zu\n", ServerCatalog::servers().size());
    const std::optional<AwgKeys> keys = AwgIdentity::keys();
    print(QStringLiteral("awg"), keys ? std::optional(keys->address) : std::nullopt);
    const ServerPtr suggested = controller.suggested();
    print(QStringLiteral("suggested"), suggested ? std::optional(suggested->hostname) : std::nullopt);
  }
  // Done before the analytics wait, so a reader on a pipe has the results even if that wait is
  // long.
  std::fflush(stdout);
  controller.dispose();
  co_await Analytics::flush();
  co_return code;
}

}  // namespace zelmor::cli

/*
 * Takes one connection through its whole life: load the stores, refresh the server list, pick the
 * server, connect, read the traffic, disconnect and print the log lines. The stores are loaded
 * before the refresh and before the controller exists. A connection that ends in a failure does
 * not cut the command short: the disconnect, the wait for the tunnel to go down and the log output
 * still follow, and the exit code joins both results.
 */
#include "tools/zelmor-core/connect_command.h"

#include <QFile>
#include <chrono>
#include <cstdio>

#include "core/analytics/analytics.h"
#include "core/app_config.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop/vpn_channel.h"
#include "core/desktop_settings.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/protection_stats.h"
#include "core/runtime/clock.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_list_error.h"
#include "core/split/split_tunneling.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"

namespace zelmor::cli {

namespace {

// The run's lines of the app log under these tags, in the order written, as "[tag] text".
void printRunLines() {
  // A log that cannot be opened prints nothing and leaves the exit code as it is.
  QFile file(AppLog::path());
  if (!file.open(QIODevice::ReadOnly)) return;
  const QStringList markers{QStringLiteral(" [connect] "), QStringLiteral(" [tunnel] ")};
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    for (const QString& marker : markers) {
      const qsizetype at = line.indexOf(marker);
      if (at < 0) continue;
      // Skips the marker's leading space and all before it, so "x [tunnel] up" prints as "[tunnel]
      // up". The break keeps a line holding both markers from being printed twice.
      std::printf("%s\n", qPrintable(line.mid(at + 1)));
      break;
    }
}

// Waits, up to `limit`, for the followed status to reach `state`.
QCoro::Task<bool> reached(const ConnectionController& controller, TunnelState state,
                          std::chrono::milliseconds limit) {
  // Measured on the monotonic clock, so a change of the wall clock cannot stretch or cut the wait.
  // The state is tested before the limit, so one already reached counts even with no time left.
  const Clock::Instant start = Clock::current().monotonicNow();
  while (controller.status().state != state) {
    if (elapsedSince(start) >= limit) co_return false;
    co_await delay(std::chrono::milliseconds(100));
  }
  co_return true;
}

}  // namespace

QCoro::Task<int> connectCommand(QStringList arguments, bool (*startLog)(const QStringList&)) {
  if (arguments.size() > 2) {
    std::fputs("usage: zelmor-core connect [HOST]\n", stderr);
    co_return 2;
  }
  if (!startLog(arguments)) co_return 1;
  // The stores as start-up loads them.
  AppConfig::load();
  Preferences::load();
  Analytics::load();
  Funnel::load();
  DesktopSettings::load();
  ProtectionStats::load();
  Region::load();
  RemoteConfig::load();
  ProtocolSettings::load();
  ServerCatalog::load();
  co_await SplitTunneling::load();
  co_await AwgIdentity::load();
  co_await DeviceIdentity::loadRegistration();

  bool listed = false;
  try {
    // A false result and a ServerListError both lead to the notice below and the run goes on;
    // other exceptions are not caught here.
    listed = co_await ServerCatalog::refresh();
  } catch (const ServerListError& error) {
    std::fprintf(stderr, "zelmor-core: %s\n", error.what());
  }
  if (!listed) std::fputs("zelmor-core: no fresh server list; the run uses what is stored\n", stderr);

  // Stays null without a HOST, and is passed to connect like that. If several servers share the
  // hostname, the last one is taken.
  ServerPtr from;
  if (arguments.size() == 2) {
    for (const ServerPtr& server : ServerCatalog::servers())
      if (server->hostname == arguments[1]) from = server;
    if (!from) {
      std::fprintf(stderr, "zelmor-core: %s is not in the server list\n", qPrintable(arguments[1]));
      co_return 2;
    }
  }

  ConnectionController controller;
  co_await controller.connect(from, QStringLiteral("button"));
  const bool connected = !controller.lastFailure() && controller.status().state == TunnelState::connected;
  if (connected) {
    const auto [rx, tx] = co_await VpnChannel::traffic();
    std::printf("traffic rx=%lld tx=%lld\n", static_cast<long long>(rx), static_cast<long long>(tx));
    // Pushes the line out before the disconnect starts, even when standard output is a buffered
    // pipe.
    std::fflush(stdout);
  }
  co_await controller.disconnect(QStringLiteral("button"));
  // The end of disconnect is not taken as proof: the status itself must show the tunnel down
  // within five seconds, or the exit code is 1 even after a good connection.
  const bool down = co_await reached(controller, TunnelState::disconnected, std::chrono::seconds(5));
  controller.dispose();
  printRunLines();
  co_return connected&& down ? 0 : 1;
}

}  // namespace zelmor::cli

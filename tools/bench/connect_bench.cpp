// How long connect() takes to a connected tunnel, set against the waits a run cannot avoid: the
// status poll's 400 ms and the traffic check. A real `brenvik run` and the demo world on one
// simulated machine; ten connects, each followed by a disconnect. Prints each connect, then the
// median of the ten ratios last (target: 1.2 at most).
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/analytics/analytics.h"
#include "core/app_config.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop_settings.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/network_check.h"
#include "core/vpn/protocol_settings.h"
#include "tests/core/desktop/service_process.h"
#include "tests/support/dev_world_process.h"

namespace {

using namespace std::chrono_literals;

// Waits on the event loop until the followed status says `state`, at most five seconds.
QCoro::Task<bool> reached(const zelmor::ConnectionController& controller, zelmor::TunnelState state) {
  for (int tick = 0; tick < 100 && controller.status().state != state; ++tick)
    co_await zelmor::delay(50ms);
  co_return controller.status().state == state;
}

QCoro::Task<int> measure() {
  zelmor::ConnectionController controller;
  std::vector<double> ratios;
  for (int round = 1; round <= 10; ++round) {
    QElapsedTimer connecting;
    connecting.start();
    co_await controller.connect();
    const double connectMs = static_cast<double>(connecting.nsecsElapsed()) / 1e6;
    if (controller.lastFailure() || controller.status().state != zelmor::TunnelState::connected) {
      std::fprintf(stderr, "connect_bench: connect %d did not connect (see %s)\n", round,
                   qPrintable(zelmor::AppLog::path()));
      co_return 1;
    }
    // The check as the run made it, over the same tunnel.
    QElapsedTimer checking;
    checking.start();
    const bool carried = co_await zelmor::NetworkCheck::carriesTraffic();
    const double checkMs = static_cast<double>(checking.nsecsElapsed()) / 1e6;
    const double waits = static_cast<double>(zelmor::TunnelServiceClient::pollInterval.count()) + checkMs;
    ratios.push_back(connectMs / waits);
    std::printf("connect %d: %.1f ms, traffic check %.1f ms%s, ratio %.2f\n", round, connectMs, checkMs,
                carried ? "" : " (nothing came through)", ratios.back());
    std::fflush(stdout);
    co_await controller.disconnect();
    const bool down = co_await reached(controller, zelmor::TunnelState::disconnected);
    if (!down) {
      std::fputs("connect_bench: the tunnel did not go down\n", stderr);
      co_return 1;
    }
  }
  controller.dispose();
  std::sort(ratios.begin(), ratios.end());
  const double median = (ratios[4] + ratios[5]) / 2;
  std::printf("median ratio of connect to its fixed waits: %.2f (target <= 1.2)\n", median);
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  // Everything of the app stays in the bench's own folder.
  qputenv("LOCALAPPDATA", folder.filePath(QStringLiteral("app")).toUtf8());
  qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
  const QString service = folder.filePath(QStringLiteral("service"));
  QDir().mkpath(service);
  zelmor::testing::ServiceProcess brenvik(ZELMOR_BRENVIK_PATH, service.toStdString());
  if (!brenvik.start()) {
    std::fprintf(stderr, "connect_bench: brenvik run did not start: %s\n", brenvik.output().c_str());
    return 1;
  }
  zelmor::testing::DevWorldProcess world;
  const QString config = folder.filePath(QStringLiteral("zelmor.conf"));
  if (!world.start(folder.filePath(QStringLiteral("world")),
                   {QStringLiteral("--sim-dir"), service + QStringLiteral("/sim")}) ||
      !world.writeAppConfig(config)) {
    std::fputs("connect_bench: the demo world did not start\n", stderr);
    return 1;
  }
  qputenv("ZELMOR_CONFIG", config.toUtf8());
  qputenv("ZELMOR_PIPE", QByteArray::fromStdString(brenvik.socketPath()));

  zelmor::AppLog::init(QStringLiteral("connect_bench"));
  zelmor::AppConfig::load();
  zelmor::Preferences::load();
  zelmor::Analytics::load();
  zelmor::Funnel::load();
  zelmor::DesktopSettings::load();
  zelmor::Region::load();
  zelmor::RemoteConfig::load();
  zelmor::ProtocolSettings::load();
  zelmor::ServerCatalog::load();
  if (!QCoro::waitFor(zelmor::ServerCatalog::refresh())) {
    std::fputs("connect_bench: no server list from the demo world\n", stderr);
    return 1;
  }
  const int result = QCoro::waitFor(measure());
  world.stop();
  brenvik.stop();
  return result;
}

// End to end on one simulated machine: the controller, a real `brenvik run` and the demo world,
// whose network check pages answer only what the machine's routes, filters and tunnel carry. The
// processes are real, so these few runs use the real clock; each is bounded by the run's own waits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/analytics/analytics.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop/vpn_channel.h"
#include "core/desktop_settings.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/protection_stats.h"
#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/network_check.h"
#include "core/vpn/protocol_settings.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/core/desktop/service_process.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::ConnectFailure;
using zelmor::ConnectionController;
using zelmor::ProtectionStats;
using zelmor::TunnelState;
using zelmor::testing::appLogLines;
using zelmor::testing::ScopedEnv;
using zelmor::testing::spinUntil;
using zelmor::testing::TaskProbe;

// The controller runs inside the test process and talks to a real service process, while the world
// answers the HTTP requests. The app's stores are static, so SetUp loads them and TearDown resets
// them for each test.
class ConnectionControllerLiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("service"))));
    // The socket path goes into the environment below, and the world is given a folder inside the
    // service's, so the service starts first.
    ASSERT_TRUE(_service.start()) << _service.output();
    ASSERT_TRUE(
        _world.start(_dir.filePath(QStringLiteral("world")), {QStringLiteral("--sim-dir"), simDir()}));
    ASSERT_TRUE(_world.writeAppConfig(_configPath));
    // Held in an optional because the variable is set only here, once the service runs, while the
    // configuration path is known when the fixture is built.
    _pipeEnv.emplace("ZELMOR_PIPE", QByteArray::fromStdString(_service.socketPath()));

    // Drops what an earlier test in this process loaded. The load that follows must come after
    // writeAppConfig, since it reads the file that ZELMOR_CONFIG names.
    zelmor::AppConfig::resetForTesting();
    zelmor::AppConfig::load();
    zelmor::AppInfo::load(QStringLiteral("2.5.0"), 250);
    // Both answers are stored before Analytics and Funnel load, so these start with the consent
    // questions settled.
    zelmor::Preferences::setBool(QStringLiteral("analyticsConsent"), true);
    zelmor::Preferences::setBool(QStringLiteral("privacyAnswered"), true);
    zelmor::Analytics::load();
    zelmor::Funnel::load();
    zelmor::DesktopSettings::load();
    // A fixed locale name keeps the region from depending on the machine that runs the tests.
    zelmor::Region::setLocaleNameForTesting(QStringLiteral("C"));
    zelmor::Region::load();
    zelmor::RemoteConfig::load();
    zelmor::ProtocolSettings::load();
    zelmor::ServerCatalog::load();
    ProtectionStats::resetForTesting();
    // Fills the catalogue from the world, so connect() has servers to choose from. If this fails,
    // the test body does not run.
    ASSERT_TRUE(run(zelmor::ServerCatalog::refresh()));
  }

  void TearDown() override {
    // The controller goes first, while the stores, the service and the world it works with are
    // still there.
    _controller.reset();
    ProtectionStats::resetForTesting();
    zelmor::testing::resetAppStores();
    EXPECT_TRUE(_world.stop());
    _service.stop();
  }

  QString simDir() const { return _dir.filePath(QStringLiteral("service/sim")); }

  template <typename T>
  T run(QCoro::Task<T> task) {
    // Drives the event loop until the task ends. If it does not end in time, the failure is
    // recorded and a default T is returned, so T needs a default constructor and the caller goes
    // on with an empty value.
    TaskProbe<T> probe(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return probe.done(); }));
    return probe.value().value_or(T{});
  }
  // For tasks without a result. The limit is a parameter because a run over many failing servers
  // takes far longer than 20 s.
  void run(QCoro::Task<> task, std::chrono::seconds limit = std::chrono::seconds(20)) {
    TaskProbe<> probe(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return probe.done(); }, limit));
  }

  ConnectionController& controller() {
    // Built on first use, which puts it after SetUp has loaded the stores.
    if (!_controller) _controller = std::make_unique<ConnectionController>();
    return *_controller;
  }

  // The service's own log, where each stop tells the bytes its tunnel carried.
  QString serviceLog() {
    // A log that is not among the answers comes back as an empty string, which the caller has to
    // check for.
    return run(zelmor::TunnelServiceClient::logs()).value(QStringLiteral("tunnel.log"));
  }

  // The order of these members matters: the service and the configuration path are built from
  // _dir, and _configEnv from _configPath. Destruction runs the other way, so the folder goes
  // last.
  zelmor::testing::AppTestFolder _dir;
  zelmor::testing::ServiceProcess _service{ZELMOR_BRENVIK_PATH,
                                           _dir.filePath(QStringLiteral("service")).toStdString()};
  zelmor::testing::DevWorldProcess _world;
  QString _configPath = _dir.filePath(QStringLiteral("zelmor.conf"));
  ScopedEnv _configEnv{"ZELMOR_CONFIG", _configPath.toUtf8()};
  std::optional<ScopedEnv> _pipeEnv;
  std::unique_ptr<ConnectionController> _controller;
};

TEST_F(ConnectionControllerLiveTest, ConnectsWithTheChecksBytesOnTheAdapterAndTheSessionCarriesTraffic) {
  run(controller().connect());
  const QStringList lines = appLogLines(QStringLiteral("connect"));
  // Checked first and fatally, with the run's log in the message, since the checks below mean
  // little without a connection.
  ASSERT_EQ(controller().lastFailure(), std::nullopt) << qPrintable(lines.join(QLatin1Char('\n')));
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("■ RUN END CONNECTED")));
  EXPECT_FALSE(lines.filter(QStringLiteral("    traffic check 1: OK")).isEmpty());
  EXPECT_EQ(controller().status().state, TunnelState::connected);
  ASSERT_TRUE(ProtectionStats::started());

  // The check's downloads came through the adapter.
  const auto [rx, tx] = run(zelmor::VpnChannel::traffic());
  // The adapter counts whatever passes through the tunnel, so it must have at least the bytes the
  // check needed.
  EXPECT_GE(rx, zelmor::NetworkCheck::enoughBytes);
  EXPECT_GT(tx, 0);
  // Traffic of the session itself, then the session closes with it.
  EXPECT_TRUE(run(zelmor::NetworkCheck::carriesTraffic()));
  run(controller().disconnect(QStringLiteral("button")));
  // The session's end may reach the statistics after disconnect() has finished, so the test waits
  // for it before reading the totals.
  ASSERT_TRUE(spinUntil([&] { return !ProtectionStats::started(); }));
  EXPECT_EQ(ProtectionStats::sessions(), 1);
  // The closed session keeps the bytes it carried; the total is a double, hence the cast.
  EXPECT_GE(ProtectionStats::totalBytes(), static_cast<double>(zelmor::NetworkCheck::enoughBytes));
}

TEST_F(ConnectionControllerLiveTest, WithTheServerNotAnsweringNothingComesThroughAndTheRunIsUnreachable) {
  // Written after the service has started but before the run, so each tunnel of the run meets a
  // server that does not answer.
  QFile engine(simDir() + QStringLiteral("/xray-engine.json"));
  ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
  engine.write(R"({"endpoints": {"*": {"answers": false}}})");
  engine.close();

  // Eight servers over two passes, each attempt failing on its traffic checks.
  run(controller().connect(), std::chrono::seconds(240));
  const QStringList lines = appLogLines(QStringLiteral("connect"));
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable)
      << qPrintable(lines.join(QLatin1Char('\n')));
  // A second check that saw nothing shows that an attempt is given up only after a repeated check.
  EXPECT_FALSE(lines.filter(QStringLiteral("traffic check 2: NOTHING CAME THROUGH")).isEmpty());
  EXPECT_FALSE(lines.filter(QStringLiteral("FAILED no_traffic")).isEmpty());
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("■ RUN END unreachable")));
  // Every tunnel of the run carried nothing in: each stop says so.
  const QString log = serviceLog();
  const QStringList stops = log.split(QLatin1Char('\n')).filter(QStringLiteral("STOP"));
  // Without this the loop below would pass on a log that has no stops at all.
  ASSERT_FALSE(stops.isEmpty()) << qPrintable(log);
  for (const QString& stop : stops)
    EXPECT_TRUE(stop.contains(QStringLiteral(" in 0 B "))) << qPrintable(stop);
}

}  // namespace

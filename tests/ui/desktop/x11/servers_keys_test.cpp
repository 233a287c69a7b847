// The servers page of the real `zelmor_vpn` on the test's X display, against the demo world and a
// `brenvik run`, driven by the keyboard alone: Ctrl+2, Enter, Ctrl+D.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>

#include "tests/core/desktop/service_process.h"
#include "tests/support/dev_world_process.h"
#include "tests/ui/desktop/x11/x11_observer.h"
#include "tests/ui/run_until.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class ServersKeys : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_desktop";
    ASSERT_TRUE(_x.connected());
    ASSERT_TRUE(_dir.isValid());
    for (const char* folder : {"service", "run"})
      ASSERT_TRUE(QDir().mkpath(_dir.filePath(QString::fromLatin1(folder))));
    QFile::setPermissions(_dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _service.emplace(ZELMOR_BRENVIK_PATH, _dir.filePath(QStringLiteral("service")).toStdString());
    ASSERT_TRUE(_service->start()) << _service->output();
    _world.emplace();
    ASSERT_TRUE(_world->start(_dir.filePath(QStringLiteral("world")),
                              {QStringLiteral("--sim-dir"), _dir.filePath(QStringLiteral("service/sim"))}));
    ASSERT_TRUE(_world->writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  }

  void TearDown() override {
    if (_app.state() != QProcess::NotRunning) {
      _app.terminate();
      if (!_app.waitForFinished(10'000)) {
        _app.kill();
        _app.waitForFinished();
      }
    }
    if (_world) {
      EXPECT_TRUE(_world->stop());
    }
    if (_service) _service->stop();
  }

  QString preferencesPath() const { return _dir.filePath(QStringLiteral("config/Zelmor/preferences.json")); }

  void prefer(const nlohmann::json& values) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesPath()).path()));
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(values.dump()));
  }

  // The preferences as the app wrote them last; an empty object while unreadable.
  nlohmann::json stored() const {
    QFile file(preferencesPath());
    if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
    const nlohmann::json value = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
  }

  void launch() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_CONFIG"), _dir.filePath(QStringLiteral("zelmor.conf")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), _dir.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    environment.insert(QStringLiteral("ZELMOR_PIPE"), QString::fromStdString(_service->socketPath()));
    _app.setProcessEnvironment(environment);
    _app.setProcessChannelMode(QProcess::ForwardedChannels);
    _app.start(QStringLiteral(ZELMOR_VPN_PATH), {});
    ASSERT_TRUE(_app.waitForStarted());
  }

  QString appLog() const {
    QFile log(_dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  static void key(const char* keys) {
    ASSERT_EQ(X11Observer::xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}), 0);
  }

  QTemporaryDir _dir;
  X11Observer _x;
  std::optional<ServiceProcess> _service;
  std::optional<DevWorldProcess> _world;
  QProcess _app;
};

TEST_F(ServersKeys, CtrlTwoEnterConnectsToTheInspectedServerAndCtrlDTogglesItsFavourite) {
  prefer({{"isOnboardingPassed", true},
          {"privacyAnswered", true},
          {"analyticsConsent", false},
          {"desktop.connectOnLaunch", false},
          {"desktop.closeAsked", true},
          {"desktop.closeToTray", false}});
  launch();
  std::optional<xcb_window_t> window;
  ASSERT_TRUE(runUntil(
      [&] {
        for (const xcb_window_t each : _x.viewableWindowsOf(_app.processId()))
          if (_x.geometry(each).size() == QSize(1200, 780)) window = each;
        return window.has_value();
      },
      60s));
  ASSERT_TRUE(runUntil([&] { return _x.activeWindow() == *window; }));
  // The start's sync has put the list in place: the suggested server is there to inspect.
  ASSERT_TRUE(runUntil([&] { return stored().contains("servers.list"); }, 60s));

  key("ctrl+2");
  // The pages cross-fade before the new page takes the keyboard, and an Enter before that reaches
  // no binding: Enter again until the run has started.
  const auto started = [&] { return appLog().contains(QStringLiteral("▶ RUN source=button")); };
  ASSERT_TRUE(runUntil([&] {
    key("Return");
    return runUntil(started, 1s);
  }));
  ASSERT_TRUE(runUntil([&] { return appLog().contains(QStringLiteral("■ RUN END")); }, 240s))
      << appLog().toStdString();
  const QString log = appLog();
  EXPECT_TRUE(log.contains(QStringLiteral("▶ RUN source=button"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("■ RUN END CONNECTED"))) << log.toStdString();
  // A fresh start inspects the suggested server when there is one (else the first row): the run
  // picks it.
  const QRegularExpressionMatch run =
      QRegularExpression(QStringLiteral("▶ RUN source=button .* pick=(\\S+) suggested=(\\S+)")).match(log);
  ASSERT_TRUE(run.hasMatch()) << log.toStdString();
  EXPECT_NE(run.captured(1), QStringLiteral("-"));
  if (run.captured(2) != QStringLiteral("-")) {
    EXPECT_EQ(run.captured(1), run.captured(2));
  }
  ASSERT_TRUE(runUntil([&] { return stored().value("servers.choice", "") == "city"; }));
  const nlohmann::json recents = stored().value("servers.recents", nlohmann::json::array());
  ASSERT_FALSE(recents.empty());
  const std::string inspected = recents.front().get<std::string>();

  key("ctrl+d");
  ASSERT_TRUE(
      runUntil([&] { return stored().value("servers.favorites", nlohmann::json::array()).size() == 1; }));
  EXPECT_EQ(stored()["servers.favorites"], nlohmann::json::array({inspected})) << "the server in use";
  key("ctrl+d");
  ASSERT_TRUE(runUntil([&] { return stored().value("servers.favorites", nlohmann::json::array()).empty(); }));
}

}  // namespace
}  // namespace zelmor::testing

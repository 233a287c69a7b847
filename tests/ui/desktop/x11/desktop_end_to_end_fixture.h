#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/app_startup.h"
#include "core/device/secure_store.h"
#include "core/servers/latency_probe.h"
#include "core/vpn/connection_controller.h"
#include "tests/core/desktop/service_process.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"
#include "tests/ui/desktop/x11/x11_observer.h"
#include "tests/ui/run_until.h"
#include "ui/app_theme.h"
#include "ui/desktop/desktop_app.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {

// The whole app in this process on the test's X display (openbox, trayer), started as the
// desktop entry point starts it, against the demo world and a `brenvik run` on one simulated
// machine. Files, preferences and the log lie in the test's own folder; only the keychain is a
// fake in memory. The processes are real, so time is the real clock and every wait is bounded.
class DesktopEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_desktop";
    ASSERT_TRUE(_x.connected());
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("service"))));
    ASSERT_TRUE(_service.start()) << _service.output();
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world")),
                             {QStringLiteral("--sim-dir"), _dir.filePath(QStringLiteral("service/sim"))}));
    ASSERT_TRUE(_world.writeAppConfig(_configPath));
    _pipe.emplace("ZELMOR_PIPE", QByteArray::fromStdString(_service.socketPath()));
    resetAppStores();
    SecureStore::setBackendForTesting(std::make_shared<FakeSecureBackend>());
    DesktopWindow::instance().resetForTesting();
    LiveExit::resetForTesting();
  }

  void TearDown() override {
    if (_app) {
      QWidget* window = _app->window();
      window->hide();
      TaskProbe<> stopped(_app->controller().disconnect(QStringLiteral("quit")));
      runUntil([&] { return stopped.done(); }, std::chrono::seconds(30));
      _app->controller().dispose();
      delete window;
      _app = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopWindow::instance().resetForTesting();
    LiveExit::resetForTesting();
    LatencyProbe::resetForTesting();
    AppTheme::resetForTesting();
    resetAppStores();
    SecureStore::resetForTesting();
    EXPECT_TRUE(_world.stop());
    _service.stop();
  }

  // The preferences an earlier run left.
  void prefer(const QByteArray& json) {
    const QString path = _dir.filePath(QStringLiteral("config/Zelmor/preferences.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
  }

  // Start-up as the entry point runs it, then the window in its first form.
  void start(bool fromTray = false) {
    std::vector<StartupLoader> loaders = AppStartup::coreLoaders();
    AppStartup::insertAfter(loaders, QStringLiteral("AppLanguage"),
                            {QStringLiteral("AppTheme"), [] { return AppTheme::load(); }});
    TaskProbe<> started(AppStartup::run({}, std::move(loaders)));
    ASSERT_TRUE(runUntil([&] { return started.done(); }, std::chrono::seconds(30)));
    _app = startDesktop(fromTray);
    ASSERT_NE(_app, nullptr);
    _id = static_cast<xcb_window_t>(_app->window()->winId());
  }

  // The window is on the screen and holds the keyboard.
  bool active() {
    return runUntil([this] { return _x.viewable(_id) && _x.activeWindow() == _id; },
                    std::chrono::seconds(20));
  }

  // Keys typed on the X server's keyboard, as xdotool names them ("Tab space"), into the
  // focused window.
  static bool type(const QString& keys) {
    return X11Observer::xdotool(QStringList{QStringLiteral("key")} + keys.split(u' ', Qt::SkipEmptyParts)) ==
           0;
  }

  static QStringList connectLines() { return appLogLines(QStringLiteral("connect")); }
  static int runsFrom(const QString& source) {
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  QTemporaryDir _dir;
  QString _configPath = _dir.filePath(QStringLiteral("zelmor.conf"));
  ScopedEnv _config{"ZELMOR_CONFIG", _configPath.toUtf8()};
  ScopedEnv _configHome{"XDG_CONFIG_HOME", _dir.filePath(QStringLiteral("config")).toUtf8()};
  ScopedEnv _local{"LOCALAPPDATA", _dir.filePath(QStringLiteral("local")).toUtf8()};
  ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
  std::optional<ScopedEnv> _pipe;
  X11Observer _x;
  ServiceProcess _service{ZELMOR_BRENVIK_PATH, _dir.filePath(QStringLiteral("service")).toStdString()};
  DevWorldProcess _world;
  DesktopApp* _app = nullptr;
  xcb_window_t _id = XCB_WINDOW_NONE;
};

}  // namespace zelmor::testing

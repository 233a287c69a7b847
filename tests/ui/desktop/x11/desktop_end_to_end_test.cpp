// The desktop app in this process on the test's X display, against the demo world and a
// `brenvik run` on one simulated machine: what a user's clicks on the home page do end to end.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <optional>

#include "core/app_log.h"
#include "core/app_startup.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "tests/core/desktop/service_process.h"
#include "tests/support/app_stores.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/run_until.h"
#include "ui/desktop/desktop_app.h"
#include "ui/desktop/home/home_page.h"
#include "ui/desktop/home/main_button.h"
#include "ui/desktop/home/session_view.h"
#include "ui/desktop/home/status_row.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class DesktopEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_desktop";
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("service"))));
    _service.emplace(ZELMOR_BRENVIK_PATH, _dir.filePath(QStringLiteral("service")).toStdString());
    ASSERT_TRUE(_service->start()) << _service->output();
    _world.emplace();
    ASSERT_TRUE(_world->start(_dir.filePath(QStringLiteral("world")),
                              {QStringLiteral("--sim-dir"), _dir.filePath(QStringLiteral("service/sim"))}));
    ASSERT_TRUE(_world->writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
    _env.emplace_back("ZELMOR_CONFIG", _dir.filePath(QStringLiteral("zelmor.conf")).toUtf8());
    _env.emplace_back("ZELMOR_PIPE", QByteArray::fromStdString(_service->socketPath()));
    _env.emplace_back("XDG_CONFIG_HOME", _dir.filePath(QStringLiteral("config")).toUtf8());
    _env.emplace_back("LOCALAPPDATA", _dir.filePath(QStringLiteral("local")).toUtf8());
    // A user past the wizard who connects by hand.
    const QString preferences = _dir.filePath(QStringLiteral("config/Zelmor/preferences.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).path()));
    QFile file(preferences);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"isOnboardingPassed":true,"privacyAnswered":true,"analyticsConsent":false,)"
               R"("desktop.connectOnLaunch":false})");
    file.close();
    QCoro::waitFor(AppStartup::run({}, AppStartup::coreLoaders()));
  }

  void TearDown() override {
    if (_app) {
      if (_app->controller().status().state != TunnelState::disconnected)
        QCoro::waitFor(_app->controller().disconnect());
      _app->controller().dispose();
      delete _app->window();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopWindow::instance().resetForTesting();
    if (_world) {
      EXPECT_TRUE(_world->stop());
    }
    if (_service) _service->stop();
    resetAppStores();
  }

  QString appLog() const {
    QFile log(_dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  QString pipeStatus() const {
    QProcess pipe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_PIPE"), QString::fromStdString(_service->socketPath()));
    pipe.setProcessEnvironment(environment);
    pipe.start(QStringLiteral(ZELMOR_PIPE_TOOL_PATH), {QStringLiteral("status")});
    if (!pipe.waitForFinished(30'000)) return {};
    return QString::fromUtf8(pipe.readAllStandardOutput()).trimmed();
  }

  QTemporaryDir _dir;
  std::deque<ScopedEnv> _env;
  std::optional<ServiceProcess> _service;
  std::optional<DevWorldProcess> _world;
  DesktopApp* _app = nullptr;
};

TEST_F(DesktopEndToEnd, MainButtonClickConnects) {
  _app = startDesktop(false);
  ASSERT_TRUE(runUntil([&] { return _app->window()->findChild<HomePage*>() != nullptr; }));
  HomePage& home = *_app->window()->findChild<HomePage*>();
  DButton& button = *home.mainButton()->button();
  ASSERT_TRUE(runUntil([&] { return button.options().label == L10n::vPNConnect(); }));

  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return appLog().contains(QStringLiteral("■ RUN END")); }, 240s))
      << appLog().toStdString();
  const QString log = appLog();
  EXPECT_TRUE(log.contains(QStringLiteral("▶ RUN source=button"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("■ RUN END CONNECTED"))) << log.toStdString();
  EXPECT_TRUE(pipeStatus().startsWith(QStringLiteral("connected"))) << pipeStatus().toStdString();
  // The run's end line comes just before the views hear of it.
  ASSERT_TRUE(runUntil([&] { return button.options().label == L10n::vPNDisconnect(); }));
  EXPECT_EQ(button.options().kind, DButtonKind::danger);
  EXPECT_EQ(home.session()->statusRow()->text(), L10n::vPNStatusConnected());

  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return _app->controller().status().state == TunnelState::disconnected; }, 60s));
  EXPECT_TRUE(pipeStatus().startsWith(QStringLiteral("disconnected"))) << pipeStatus().toStdString();
  EXPECT_EQ(button.options().label, L10n::vPNConnect());
}

}  // namespace
}  // namespace zelmor::testing

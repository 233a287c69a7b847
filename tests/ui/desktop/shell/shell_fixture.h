#pragma once

#include <QApplication>
#include <QTest>

#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/update/app_update.h"
#include "tests/core/platform/fake_tcp_connector.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/desktop/desktop_app.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {

// The desktop root in its window, on the real controller over the fake tunnel service, the
// scripted configuration API and virtual time; onboarding passed unless a test says otherwise, so
// the window opens as the application with the shell.
class ShellFixture : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    _keyring->values[QStringLiteral("device.installId")] =
        QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    QCoro::waitFor(DeviceIdentity::load());
    AppUpdate::load();
    LatencyProbe::setConnectorForTesting(_tcp);
    _http->script(firstBase + QStringLiteral("/config"), {FakeHttpClient::answer(200, listText())});
    _http->script(firstBase + QStringLiteral("/device"), {FakeHttpClient::answer(500)});
    _http->script(firstBase, {FakeHttpClient::answer(200, R"({"deviceId":"D-1","secret":"s-1"})"),
                              FakeHttpClient::answer(200, R"({"ip":"198.51.100.4","countryCode":"DE"})")});
    DesktopWindow::instance().resetForTesting();
    DesktopWindow::instance().trayAvailable = [] { return true; };
    DesktopWindow::instance().workArea = [] { return QRect(0, 0, 1920, 1040); };
    DesktopNav::resetForTesting();
    LiveExit::resetForTesting();
    DesktopSettings::setConnectOnLaunch(false);
    Preferences::setBool(QStringLiteral("isOnboardingPassed"), true);
  }

  void TearDown() override {
    if (_app) {
      // Hidden, the shell's drawings stop asking for frames while the rest runs out.
      _app->window()->hide();
      advance(std::chrono::minutes(3));
      _app->controller().dispose();
      settle();
      delete _app->window();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopWindow::instance().resetForTesting();
    DesktopNav::resetForTesting();
    AppLog::mirror = {};
    LiveExit::resetForTesting();
    LatencyProbe::resetForTesting();
    ConnectionFixture::TearDown();
  }

  static QByteArray listText() {
    return QByteArray::fromStdString(Json::array({server("de-1", "Berlin", {"vless", "hysteria2"})}).dump());
  }

  DesktopApp& start() {
    _app = startDesktop(false);
    settle();
    // What the start set going (its sync, the update check) runs to its end, while the window is
    // hidden so that the pages' drawings ask for no frames.
    whileHidden([this] { advance(std::chrono::seconds(10)); });
    return *_app;
  }

  // Runs `work` with the window hidden, so that the pages' drawings ask for no frames while time
  // runs, then shows it again as the active window, the focus where it was.
  void whileHidden(const std::function<void()>& work) {
    QWidget* window = _app->window();
    const bool shown = window->isVisible();
    window->hide();
    work();
    if (!shown) return;
    window->show();
    QApplication::setActiveWindow(window);
    settle();
  }

  ConnectionController& app() { return _app->controller(); }
  DesktopShell* shell() const { return qobject_cast<DesktopShell*>(_app->home()); }

  // A key with Ctrl and the other modifiers given, to whatever has the focus, as the keyboard
  // sends it; a held key repeats.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, key, modifiers);
  }

  static int runsFrom(const QString& source) {
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  std::shared_ptr<FakeTcpConnector> _tcp = std::make_shared<FakeTcpConnector>();
  DesktopApp* _app = nullptr;
};

}  // namespace zelmor::testing

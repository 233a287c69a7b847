/*
 * Drives the setup wizard inside the real desktop root and checks what the ways out of it leave
 * behind in the preferences, the window mode and the connection log. SetUp prepares a first start
 * over scripted answers; each test then calls service() before start(), which builds the root and
 * hands back its wizard. Keys and clicks move the wizard on, and advance() runs virtual time until
 * the work they began has settled. TearDown takes the root down only while _app is still set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/servers/latency_probe.h"
#include "core/update/app_update.h"
#include "tests/core/platform/fake_tcp_connector.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/desktop/desktop_app.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/shell/caption_button.h"
#include "ui/desktop/shell/window_buttons.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/wizard/setup_wizard.h"
#include "ui/widgets/text_button.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray registration = R"({"deviceId":"D-1","secret":"s-1"})";
const QByteArray homeAnswer = R"({"ip":"198.51.100.4","countryCode":"DE"})";

// The wizard as the desktop root shows it on a first start: in the root's window, on the real
// controller over the fake tunnel service, the scripted configuration API and virtual time.
class WizardInRootTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // Stored before DeviceIdentity::load() runs, so that the load finds this install id.
    _keyring->values[QStringLiteral("device.installId")] =
        QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    QCoro::waitFor(DeviceIdentity::load());
    AppUpdate::load();
    _http->script(firstBase + QStringLiteral("/config"),
                  {FakeHttpClient::answer(
                      200, QByteArray::fromStdString(
                               Json::array({server("de-1", "Berlin", {"vless", "hysteria2"})}).dump()))});
    _http->script(firstBase + QStringLiteral("/device"), {FakeHttpClient::answer(500)});
    _http->script(firstBase,
                  {FakeHttpClient::answer(200, registration), FakeHttpClient::answer(200, homeAnswer)});
    DesktopWindow::instance().resetForTesting();
    // Set after the reset, so it cannot undo them. With a fixed tray and work area the outcome
    // does not depend on the machine running the test.
    DesktopWindow::instance().trayAvailable = [] { return true; };
    DesktopWindow::instance().workArea = [] { return QRect(0, 0, 1920, 1040); };
    LiveExit::resetForTesting();
    // A first start: the privacy question not yet answered, onboarding not passed.
    Preferences::remove(QStringLiteral("privacyAnswered"));
    Preferences::remove(QStringLiteral("isOnboardingPassed"));
    Funnel::load();
  }

  // The root goes first, while the services it uses still stand: its pending work runs out, the
  // controller is disposed, and deleting the window takes the root with it. Only then are the
  // shared singletons reset.
  void TearDown() override {
    if (_app) {
      // Hidden, the drawings stop painting while what the root started runs out.
      _app->window()->hide();
      advance(3min);
      _app->controller().dispose();
      settle();
      delete _app->window();
    }
    // Objects released with deleteLater() may still be waiting for an event loop, so their
    // deletion is forced before the state they might touch is reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopWindow::instance().resetForTesting();
    AppLog::mirror = {};
    LiveExit::resetForTesting();
    LatencyProbe::resetForTesting();
    ConnectionFixture::TearDown();
  }

  SetupWizard& start() {
    _app = startDesktop(false);
    settle();
    QWidget* window = _app->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    auto* wizard = qobject_cast<SetupWizard*>(_app->home());
    EXPECT_NE(wizard, nullptr);
    return *wizard;
  }

  // A key without a focused widget fails the test instead of falling back to the wizard. The
  // assertion returns from this helper only; the calling test goes on.
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard";
    QTest::keyClick(target, key, modifiers);
  }

  // From the wizard's first step to its last by keys alone.
  void toDone() {
    // Each key goes to whatever the previous one left focused, so the order of the whole sequence
    // matters.
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    for (const Qt::Key next : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Right, Qt::Key_Return, Qt::Key_Return})
      key(next);
    advance(SetupWizard::installWait);
  }

  // Counts log lines by substring. The space after the source ends the name: "first_connect"
  // matches "source=first_connect " but not a longer source that merely begins with it.
  static int runsFrom(const QString& source) {
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  std::shared_ptr<FakeTcpConnector> _tcp = std::make_shared<FakeTcpConnector>();
  // Not owned through this pointer: the root lives and dies with its window. Null tells TearDown
  // that there is nothing left to take down.
  DesktopApp* _app = nullptr;
};

TEST_F(WizardInRootTest, ConnectNowPassesOnboardingSwitchesToTheAppAndConnectsFirst) {
  service({Start::ok()});
  SetupWizard& wizard = start();
  EXPECT_EQ(DesktopWindow::instance().mode(), WindowMode::wizard);
  toDone();
  ASSERT_EQ(wizard.step(), WizardStep::done);
  // The stored value is optional, so a preference that was never written fails this comparison
  // just as false does.
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("privacyAnswered")), true);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("analyticsConsent")), true);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("onboarding.goal")), QStringLiteral("wifi"));

  key(Qt::Key_Return);
  advance(30s);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("isOnboardingPassed")), true);
  EXPECT_EQ(DesktopWindow::instance().mode(), WindowMode::app);
  EXPECT_EQ(qobject_cast<SetupWizard*>(_app->home()), nullptr) << "the wizard made room for the app";
  EXPECT_EQ(runsFrom(QStringLiteral("first_connect")), 1);
  EXPECT_EQ(connectLines().filter(QStringLiteral("■ RUN END CONNECTED")).size(), 1);
  // The wizard's fixed window became the application window.
  EXPECT_EQ(_app->window()->size(), DesktopWindow::appSize);
  EXPECT_TRUE(DesktopWindow::instance().resizable());
  EXPECT_EQ(DesktopWindow::instance().minimumSize(), DesktopWindow::appMinimum);
}

// Finishing comes first and closing second: the mode is already that of the app when the window
// hides, and no first_connect run is logged.
TEST_F(WizardInRootTest, CloseWindowFinishesWithoutAConnectionThenClosesAsTheAppWindow) {
  service();
  // The close question was answered before: the window's own close then hides it at once.
  DesktopSettings::setCloseAsked(true);
  SetupWizard& wizard = start();
  toDone();
  TextButton* close = wizard.closeWindowButton();
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  advance(30s);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("isOnboardingPassed")), true);
  EXPECT_EQ(DesktopWindow::instance().mode(), WindowMode::app);
  EXPECT_EQ(runsFrom(QStringLiteral("first_connect")), 0);
  // Closed as the app window: with "close to tray" on, it hides.
  EXPECT_FALSE(_app->window()->isVisible());
  EXPECT_FALSE(DesktopWindow::instance().visible());
}

TEST_F(WizardInRootTest, TheCaptionCloseHidesTheWindowWithoutFinishing) {
  service();
  SetupWizard& wizard = start();
  WindowButtons* buttons = wizard.findChild<WindowButtons*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->maximizeButton(), nullptr) << "the wizard's window does not maximise";
  QTest::mouseClick(buttons->closeButton(), Qt::LeftButton);
  advance(1s);
  EXPECT_FALSE(_app->window()->isVisible());
  EXPECT_EQ(DesktopWindow::instance().mode(), WindowMode::wizard);
  // A missing preference counts as not passed, so both an absent key and a stored false satisfy
  // this.
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("isOnboardingPassed")).value_or(false), false);
  EXPECT_EQ(qobject_cast<SetupWizard*>(_app->home()), &wizard);
}

// The counting hook is installed after start(), so nothing assigned during start-up can replace
// it. Quitting destroys the window, and clearing _app at the end keeps TearDown from touching it
// again.
TEST_F(WizardInRootTest, CtrlQQuitsThroughTheQuitHook) {
  service();
  start();
  int hooks = 0;
  DesktopWindow::instance().onQuit = [&hooks]() -> QCoro::Task<> {
    ++hooks;
    co_return;
  };
  QSignalSpy finished(&DesktopWindow::instance(), &DesktopWindow::finished);
  key(Qt::Key_Q, Qt::ControlModifier);
  advance(5s);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(finished.count(), 1);
  // The window is gone with the quit: the root goes with it.
  _app = nullptr;
}

TEST_F(WizardInRootTest, CtrlRStartsNoRunInTheWizard) {
  // No start is scripted: a run would still write its first line.
  service();
  start();
  key(Qt::Key_R, Qt::ControlModifier);
  advance(1s);
  // A run is recognised by its opening log line, so even one that failed at once would be counted
  // here.
  EXPECT_EQ(runsFrom(QStringLiteral("retry")), 0);
}

}  // namespace
}  // namespace zelmor::testing

/*
 * Exercises the question of what closing the desktop window should do, inside a fully started app.
 * askCloseChoice runs as a task that yields true for the tray, false for quitting and nothing when
 * dismissed; the remember tick decides whether an answer is also written to the preferences. Most
 * tests ask directly and compare the result with the stored flags, while the last one closes the
 * window and follows the answer through to its visibility. The window and settings state is
 * static, so each test sets it up and clears it again.
 */
#include "ui/desktop/dialogs/close_choice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/desktop_settings.h"
#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/update/app_update.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/support/task_probe.h"
#include "ui/desktop/desktop_app.h"
#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/fonts.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// True for a stored false as well: it tells whether the key was written, not what it holds.
bool stored(const char* name) {
  return Preferences::boolValue(QStringLiteral("desktop.") + QLatin1String(name)).has_value();
}

// The close question over the desktop root in its window, as the window's close asks it.
class CloseChoiceTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    Fonts::install();
    // The id is put in the keyring before the load, and waitFor blocks until the load has ended,
    // so the app starts with its identity in place.
    _keyring->values[QStringLiteral("device.installId")] =
        QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    QCoro::waitFor(DeviceIdentity::load());
    AppUpdate::load();
    DesktopWindow::instance().resetForTesting();
    // Set after the reset. Fixed answers for the tray and the work area keep the tests independent
    // of the machine's own desktop.
    DesktopWindow::instance().trayAvailable = [] { return true; };
    DesktopWindow::instance().workArea = [] { return QRect(0, 0, 1920, 1040); };
    LiveExit::resetForTesting();
    DesktopSettings::setConnectOnLaunch(false);
    Preferences::setBool(QStringLiteral("isOnboardingPassed"), true);
    Preferences::setBool(QStringLiteral("privacyAnswered"), false);
    // The settings above count as not stored: the question's own writes are what is looked at.
    Preferences::remove(QStringLiteral("desktop.connectOnLaunch"));
    service();
    _app = startDesktop(false);
    _app->window()->activateWindow();
    // Key presses go to the focus widget, which exists only while a window of the application is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(_app->window()));
    advance(10s);
  }

  // The order matters: pending timers run out and the controller is disposed while the window
  // still exists, then the window is deleted. _app is not used after that.
  void TearDown() override {
    advance(1min);
    _app->controller().dispose();
    settle();
    delete _app->window();
    // Objects passed to deleteLater wait for an event loop; sending the event here destroys them
    // before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopWindow::instance().resetForTesting();
    AppLog::mirror = {};
    LiveExit::resetForTesting();
    ConnectionFixture::TearDown();
  }

  // The question open now; none once it is closing.
  CloseChoice* question() const {
    // A closing overlay can still be a child of the window, so finding a CloseChoice is not enough
    // to call the question open.
    for (CloseChoice* choice : _app->window()->findChildren<CloseChoice*>())
      if (!DesktopOverlay::of(choice)->isClosing()) return choice;
    return nullptr;
  }
  // Sent to whatever has focus, not to the question itself, so an answer by key also proves that
  // the question took the focus.
  void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  // Finds the control by object name inside the open question, so it may be called only while one
  // is open.
  void click(const char* name) {
    QTest::mouseClick(question()->findChild<QWidget*>(QLatin1String(name)), Qt::LeftButton);
  }

  DesktopApp* _app = nullptr;
};

TEST_F(CloseChoiceTest, EnterAnswersTrayAndStoresBothFlags) {
  TaskProbe<std::optional<bool>> asked(askCloseChoice(_app));
  ASSERT_NE(question(), nullptr);
  EXPECT_TRUE(question()->remember());
  EXPECT_EQ(QApplication::focusWidget(), question());
  press(Qt::Key_Return);
  ASSERT_TRUE(asked.done());
  // The dereference removes the probe's own layer. The optional left is the answer, where an empty
  // one means dismissed.
  EXPECT_EQ(*asked.value(), std::optional<bool>(true));
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.closeAsked")), true);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.closeToTray")), true);
}

TEST_F(CloseChoiceTest, UntickedQuitAnswersFalseAndStoresNothing) {
  TaskProbe<std::optional<bool>> asked(askCloseChoice(_app));
  // The tick is on from the start, so a single click takes it off.
  click("remember");
  EXPECT_FALSE(question()->remember());
  click("quit");
  ASSERT_TRUE(asked.done());
  EXPECT_EQ(*asked.value(), std::optional<bool>(false));
  EXPECT_FALSE(stored("closeAsked"));
  EXPECT_FALSE(stored("closeToTray"));
}

TEST_F(CloseChoiceTest, RememberedQuitStoresTheFalseChoice) {
  TaskProbe<std::optional<bool>> asked(askCloseChoice(_app));
  click("quit");
  ASSERT_TRUE(asked.done());
  EXPECT_EQ(*asked.value(), std::optional<bool>(false));
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.closeAsked")), true);
  // A missing key would fail this comparison: quitting has to be stored as an explicit false.
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.closeToTray")), false);
}

TEST_F(CloseChoiceTest, EscAnswersNothingAndStoresNothing) {
  TaskProbe<std::optional<bool>> asked(askCloseChoice(_app));
  // The remember tick is still on here, yet without an answer it writes nothing.
  press(Qt::Key_Escape);
  ASSERT_TRUE(asked.done());
  EXPECT_EQ(*asked.value(), std::nullopt);
  EXPECT_FALSE(stored("closeAsked"));
  EXPECT_FALSE(stored("closeToTray"));
}

TEST_F(CloseChoiceTest, TheRootAsksAtTheWindowsCloseEscKeepsItEnterHidesItAndTheNextCloseAsksNothing) {
  QWidget* window = _app->window();
  window->close();  // what Alt+F4 sends
  // The question is asked in response to the close event, so pending work has to run before it can
  // be found.
  settle();
  ASSERT_NE(question(), nullptr);
  press(Qt::Key_Escape);
  advance(1s);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(stored("closeAsked"));
  EXPECT_EQ(question(), nullptr);

  window->close();
  settle();
  ASSERT_NE(question(), nullptr);
  // Key_Enter is the keypad key, while the first test presses Key_Return; both must choose the
  // tray.
  press(Qt::Key_Enter);
  advance(1s);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.closeAsked")), true);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.closeToTray")), true);

  // The hidden window is brought back so that it can be closed again. This time the stored answer
  // applies, and the window hides without a question.
  DesktopWindow::instance().showApp();
  window->close();
  settle();
  EXPECT_EQ(question(), nullptr);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace zelmor::testing

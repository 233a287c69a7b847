// A user's first start and a click on the main button, end to end: the whole app on the X display
// against the demo world and a real tunnel service.
#include <QHostAddress>
#include <QTest>

#include "core/config/region.h"
#include "core/platform/preferences.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn_goal.h"
#include "l10n/l10n.h"
#include "tests/ui/desktop/x11/desktop_end_to_end_fixture.h"
#include "tests/ui/desktop/x11/pipe_status.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/dialogs/copy_row.h"
#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/dialogs/ip_check.h"
#include "ui/desktop/home/home_page.h"
#include "ui/desktop/home/main_button.h"
#include "ui/desktop/home/session_view.h"
#include "ui/desktop/home/status_row.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/shell/status_line.h"
#include "ui/desktop/wizard/setup_wizard.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// Walks the wizard by real key presses alone, then follows the first run until the status line
// names its exit. The stored preferences at the end tie the steps together: the goal picked with
// the arrow must come out as "wifi".
TEST_F(DesktopEndToEnd, FirstRunByKeyboardConnects) {
  // Nothing is stored about onboarding, so the start ends in the wizard and not on the home page.
  prefer(R"({"privacyAnswered":false})");
  start();
  auto* wizard = qobject_cast<SetupWizard*>(_app->home());
  ASSERT_NE(wizard, nullptr) << "a first start shows the wizard";
  ASSERT_TRUE(active()) << "the wizard's window has the keyboard";

  // Each key waits for what it does before the next goes, as a user watching the screen would.
  const auto press = [&](const char* keys, const std::function<bool()>& done) {
    // Keys that could not be sent end the step at once; otherwise it has 20 s to show its effect.
    return type(QString::fromLatin1(keys)) && runUntil(done, 20s);
  };
  // Two keys in one go: Tab moves the focus on, space switches what it lands on.
  ASSERT_TRUE(press("Tab space", [&] { return wizard->dataConsent(); })) << "the data card";
  ASSERT_TRUE(press("Tab space", [&] { return wizard->termsAccepted(); })) << "the terms card";
  ASSERT_TRUE(press("Return", [&] { return wizard->step() == WizardStep::connection; }));
  ASSERT_TRUE(press("Return", [&] { return wizard->step() == WizardStep::goal; }));
  ASSERT_TRUE(press("Right", [&] { return wizard->goal() == VpnGoal::wifi; }))
      << "the first arrow picks wifi";
  ASSERT_TRUE(press("Return", [&] { return wizard->step() == WizardStep::permission; }));
  ASSERT_TRUE(press("Return", [&] { return wizard->step() == WizardStep::done; }));
  // Both answers must be stored by the time the last step shows, before the first run begins.
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("privacyAnswered")), true);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("analyticsConsent")), true);

  // "Connect now": the wizard's window becomes the application's and the first run connects.
  ASSERT_TRUE(type(QStringLiteral("Return")));
  ASSERT_TRUE(runUntil([&] { return DesktopWindow::instance().mode() == WindowMode::app; }, 20s));
  // The mode changes inside the process, the size only once the X server has carried out the
  // resize, so the two are waited for apart.
  ASSERT_TRUE(runUntil([&] { return _x.geometry(_id).size() == DesktopWindow::appSize; }, 20s))
      << "the window on the server is " << _x.geometry(_id).width() << "x" << _x.geometry(_id).height();
  // The wait above compares with the constant itself; the literal size catches a change of the
  // constant.
  EXPECT_EQ(DesktopWindow::appSize, QSize(1200, 780));
  const X11Observer::SizeHints hints = _x.normalHints(_id);
  EXPECT_EQ(hints.minimum, QSize(980, 640));
  // No maximum at all is fine too. A limit left over from a wizard window of 880 x 580 would fail
  // here, as 880 is not above 1200.
  EXPECT_TRUE(!hints.maximum || hints.maximum->width() > 1200) << "resizable";
  // Waits for any end of the run, so a failed run shows its log here or at the CONNECTED check
  // instead of using up the whole limit.
  ASSERT_TRUE(runUntil([] { return !connectLines().filter(QStringLiteral("■ RUN END")).isEmpty(); }, 240s))
      << connectLines().join(u'\n').toStdString();
  // Exactly one: a second run started by the same button press would fail too.
  EXPECT_EQ(runsFrom(QStringLiteral("first_connect")), 1);
  EXPECT_EQ(connectLines().filter(QStringLiteral("■ RUN END CONNECTED")).size(), 1)
      << connectLines().join(u'\n').toStdString();

  // The status line shows the mode, the city and the exit address once it is known.
  auto* status = _app->findChild<StatusLine*>();
  ASSERT_NE(status, nullptr);
  const ConnectionController& controller = _app->controller();
  // QHostAddress is null for text that is no address, so this waits past whatever stands there
  // until the exit is known. The expected line below needs the final address.
  ASSERT_TRUE(runUntil([&] { return !QHostAddress(homeExitIp(controller)).isNull(); }, 60s))
      << homeExitIp(controller).toStdString();
  ASSERT_NE(controller.activeServer(), nullptr);
  const QString expected = L10n::desktopStatusProtected(
      sessionModeLabel(controller), controller.activeServer()->cityName(), homeExitIp(controller));
  EXPECT_TRUE(runUntil([&] { return status->text() == expected; }, 20s))
      << status->text().toStdString() << " instead of " << expected.toStdString();
  // An empty label would be missing from both the expected and the shown text, and the comparison
  // above would still pass.
  EXPECT_FALSE(sessionModeLabel(controller).isEmpty());
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("isOnboardingPassed")), true);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("onboarding.goal")), QStringLiteral("wifi"));
}

TEST_F(DesktopEndToEnd, MainButtonClickConnects) {
  // An onboarded user with connecting on launch switched off, so the click is what starts the run.
  // The two raw strings join into one JSON object.
  prefer(R"({"isOnboardingPassed":true,"privacyAnswered":true,"analyticsConsent":false,)"
         R"("desktop.connectOnLaunch":false})");
  start();
  ASSERT_TRUE(runUntil([&] { return _app->window()->findChild<HomePage*>() != nullptr; }));
  HomePage& home = *_app->window()->findChild<HomePage*>();
  DButton& button = *home.mainButton()->button();
  // The same button disconnects once the tunnel is up, so its label has to say Connect before the
  // click means that.
  ASSERT_TRUE(runUntil([&] { return button.options().label == L10n::vPNConnect(); }));

  // The event goes straight to the widget, not through the X server, so neither the pointer nor
  // the window stacking matters.
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(runUntil([] { return !connectLines().filter(QStringLiteral("■ RUN END")).isEmpty(); }, 240s))
      << connectLines().join(u'\n').toStdString();
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 1);
  EXPECT_EQ(connectLines().filter(QStringLiteral("■ RUN END CONNECTED")).size(), 1)
      << connectLines().join(u'\n').toStdString();
  // Asks the service over its own socket, so the app's word for being connected is not the only
  // evidence.
  EXPECT_TRUE(pipeStatusOf(_service.socketPath()).startsWith(QStringLiteral("connected")));
  // The run's end line comes just before the views hear of it.
  ASSERT_TRUE(runUntil([&] { return button.options().label == L10n::vPNDisconnect(); }));
  EXPECT_EQ(button.options().kind, DButtonKind::danger);
  EXPECT_EQ(home.session()->statusRow()->text(), L10n::vPNStatusConnected());

  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return _app->controller().status().state == TunnelState::disconnected; }, 60s));
  EXPECT_TRUE(pipeStatusOf(_service.socketPath()).startsWith(QStringLiteral("disconnected")));
  EXPECT_EQ(button.options().label, L10n::vPNConnect());
}

// "Check again" of the IP check asks the world's address service, through the real HTTP stack:
// an address the app had from an earlier network, or from an earlier exit, gives way to the answer.
TEST_F(DesktopEndToEnd, TheIpCheckAsksTheWorldAgainDisconnectedAndConnected) {
  prefer(R"({"isOnboardingPassed":true,"privacyAnswered":true,"analyticsConsent":false,)"
         R"("desktop.connectOnLaunch":false})");
  start();
  ASSERT_TRUE(active());
  // The start's own lookup has to land first; arriving later, it would overwrite the earlier
  // address planted below.
  ASSERT_TRUE(runUntil([] { return Region::homeInfo().has_value(); }, 60s)) << "the start's sync";
  // Each field differs from what the demo world answers, so a row that was not refreshed shows up.
  ConnectionInfo earlier;
  earlier.ip = QStringLiteral("198.51.100.4");
  earlier.city = QStringLiteral("Lyon");
  earlier.country = QStringLiteral("France");
  earlier.isp = QStringLiteral("Old Net");
  std::unique_ptr<TaskProbe<>> dialog;
  // The probe lives outside the lambda because the dialog's task runs until the dialog closes, and
  // close() asks it whether that happened. Gives null when no dialog appears.
  const auto open = [&]() -> IpCheck* {
    dialog = std::make_unique<TaskProbe<>>(showIpCheck(_app->home(), _app->controller()));
    IpCheck* check = nullptr;
    runUntil([&] { return (check = _app->window()->findChild<IpCheck*>()) != nullptr; });
    return check;
  };
  const auto shown = [](IpCheck* check, const char* row) {
    // Rows are found by object name, and the text is read from the label a user sees, not from the
    // stored info.
    return check->findChild<CopyRow*>(QLatin1String(row))
        ->findChild<StyledText*>(QStringLiteral("value"))
        ->text();
  };
  const auto checkAgain = [&](IpCheck* check) {
    QTest::mouseClick(check->findChild<DButton*>(QStringLiteral("again")), Qt::LeftButton);
    // The check must be running right after the click. Without that test, a click that did nothing
    // would pass, since "not checking" is already true then.
    return check->isChecking() && runUntil([&] { return !check->isChecking(); }, 60s);
  };
  const auto close = [&] {
    ASSERT_TRUE(type(QStringLiteral("Escape")));
    // The overlay has to be gone as well as the task done, or the next open() could find the old
    // dialog's IpCheck.
    ASSERT_TRUE(
        runUntil([&] { return dialog->done() && !_app->window()->findChild<DesktopOverlay*>(); }, 20s));
  };

  Region::setHomeInfo(earlier);
  IpCheck* check = open();
  ASSERT_NE(check, nullptr);
  // The dialog opens with the stored address, which proves that the later change comes from "Check
  // again".
  EXPECT_EQ(shown(check, "address"), QStringLiteral("198.51.100.4"));
  ASSERT_TRUE(checkAgain(check));
  EXPECT_EQ(shown(check, "address"), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(shown(check, "location"), QStringLiteral("Berlin, Germany"));
  EXPECT_EQ(shown(check, "provider"), QStringLiteral("Zelmor demo world"));
  // The answer is kept for the rest of the app too, not just shown in the dialog.
  EXPECT_EQ(Region::homeInfo()->ip, QStringLiteral("127.0.0.1"));
  close();

  TaskProbe<> run(_app->controller().connect());
  ASSERT_TRUE(runUntil([&] { return run.done(); }, 240s));
  ASSERT_EQ(_app->controller().status().state, TunnelState::connected);
  // As with the home lookup, the exit's own lookup must be over before its result is replaced.
  ASSERT_TRUE(runUntil([] { return LiveExit::info().has_value(); }, 60s)) << "the exit's lookup";
  LiveExit::setInfo(earlier);
  check = open();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(shown(check, "address"), QStringLiteral("198.51.100.4"));
  ASSERT_TRUE(checkAgain(check));
  EXPECT_EQ(shown(check, "address"), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(shown(check, "provider"), QStringLiteral("Zelmor demo world"));
  EXPECT_EQ(LiveExit::info()->ip, QStringLiteral("127.0.0.1"));
  close();
}

}  // namespace
}  // namespace zelmor::testing

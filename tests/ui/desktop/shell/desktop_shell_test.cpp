/*
 * Runs the desktop app through the shell fixture and checks what keys, clicks and the app's state
 * do to it, from page switches and reconnecting to quitting and the required update. A test
 * scripts the service first, then calls start(), and after that presses keys or reads shell(),
 * which is null while the wizard or the update screen is up. Preferences and the cached config
 * must be in place before start(), because they decide which screen comes first. Time is moved by
 * hand, except in the quit test, which runs the real event loop.
 */
#include "ui/desktop/shell/desktop_shell.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "core/config/remote_config.h"
#include "tests/ui/desktop/shell/shell_fixture.h"
#include "ui/desktop/shell/desktop_title_bar.h"
#include "ui/desktop/shell/page_area.h"
#include "ui/desktop/shell/page_fade.h"
#include "ui/desktop/shell/page_header.h"
#include "ui/desktop/shell/palette_opener.h"
#include "ui/desktop/shell/search_field.h"
#include "ui/desktop/shell/status_line.h"
#include "ui/desktop/shell/update_pill.h"
#include "ui/update_required_screen.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class DesktopShellTest : public ShellFixture {};

TEST_F(DesktopShellTest, CtrlThreeCrossFadesToTheDashboardOver160Ms) {
  service();
  start();
  PageArea* area = shell()->pageArea();
  ASSERT_EQ(area->pageView()->objectName(), QStringLiteral("homePage"));
  EXPECT_FALSE(area->fade()->isFading());

  // Without modifiers given, press() holds Ctrl, so this is Ctrl+3.
  press(Qt::Key_3);
  // The page and the status line have switched before any time passes, so the fade is just a
  // picture over a page that is already live.
  EXPECT_EQ(DesktopNav::page(), DesktopPage::dashboard);
  EXPECT_EQ(area->pageView()->objectName(), QStringLiteral("dashboardPage"));
  EXPECT_EQ(area->statusLine()->page(), DesktopPage::dashboard);
  ASSERT_TRUE(area->fade()->isFading());
  // 80 of 160 ms is half the fade, hence 0.5; the next 80 ms end it and must drop the snapshot
  // too.
  _clock.advance(80ms);
  EXPECT_NEAR(area->fade()->progress(), 0.5, 0.01);
  EXPECT_TRUE(area->fade()->showsSnapshot()) << "the live page hides behind its fading picture";
  _clock.advance(80ms);
  EXPECT_FALSE(area->fade()->isFading());
  EXPECT_FALSE(area->fade()->showsSnapshot());
  // Until its own content lands, a page is its header.
  auto* header = area->pageView()->findChild<PageHeader*>();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->title(), desktopPageTitle(DesktopPage::dashboard));
}

// The name becomes the end of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct KeyRow {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  DesktopPage page;  // after the key, from home
};

// TEST_P needs both bases: the fixture for the running shell and the interface for GetParam().
class DesktopShellKeyTest : public DesktopShellTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(DesktopShellKeyTest, OnlyCtrlWithAMainKeyboardDigitOrCommaShowsAPage) {
  const KeyRow& row = GetParam();
  service();
  start();
  press(row.key, row.modifiers);
  EXPECT_EQ(DesktopNav::page(), row.page);
}

// Home is also the page at the start, so in the rows after ctrlComma it means that the key was
// ignored: because of an extra modifier, the keypad flag, a missing Ctrl or a digit past the six
// pages.
INSTANTIATE_TEST_SUITE_P(
    Keys, DesktopShellKeyTest,
    ::testing::Values(
        KeyRow{"ctrl1", Qt::Key_1, Qt::ControlModifier, DesktopPage::home},
        KeyRow{"ctrl2", Qt::Key_2, Qt::ControlModifier, DesktopPage::servers},
        KeyRow{"ctrl3", Qt::Key_3, Qt::ControlModifier, DesktopPage::dashboard},
        KeyRow{"ctrl4", Qt::Key_4, Qt::ControlModifier, DesktopPage::exclusions},
        KeyRow{"ctrl5", Qt::Key_5, Qt::ControlModifier, DesktopPage::support},
        KeyRow{"ctrl6", Qt::Key_6, Qt::ControlModifier, DesktopPage::settings},
        KeyRow{"ctrlComma", Qt::Key_Comma, Qt::ControlModifier, DesktopPage::settings},
        KeyRow{"ctrlShift3", Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier, DesktopPage::home},
        KeyRow{"ctrlAlt3", Qt::Key_3, Qt::ControlModifier | Qt::AltModifier, DesktopPage::home},
        KeyRow{"ctrlMeta3", Qt::Key_3, Qt::ControlModifier | Qt::MetaModifier, DesktopPage::home},
        KeyRow{"ctrlKeypad3", Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, DesktopPage::home},
        KeyRow{"plain3", Qt::Key_3, Qt::NoModifier, DesktopPage::home},
        KeyRow{"ctrl7", Qt::Key_7, Qt::ControlModifier, DesktopPage::home}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopShellTest, AHeldKeyRepeats) {
  service();
  start();
  // Kept in a variable so that the press, the repeat and the release all reach the same widget,
  // even if the page switch moves the focus.
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyPress(target, Qt::Key_2, Qt::ControlModifier);
  ASSERT_EQ(DesktopNav::page(), DesktopPage::servers);
  // Back to home first, so that the repeated press has a visible effect: the page becomes servers
  // again if the repeat is acted on.
  DesktopNav::go(DesktopPage::home);
  // The keyboard's repeat: another press of the held key, without a release.
  QTest::simulateEvent(target, true, Qt::Key_2, Qt::ControlModifier, QString(), true);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::servers);
  QTest::keyRelease(target, Qt::Key_2, Qt::ControlModifier);
}

TEST_F(DesktopShellTest, AfterTheWizardTheShellHasTheKeysWithoutAClick) {
  Preferences::setBool(QStringLiteral("isOnboardingPassed"), false);
  service();
  start();
  ASSERT_EQ(DesktopWindow::instance().mode(), WindowMode::wizard);
  EXPECT_EQ(shell(), nullptr);
  // No shell, no keys: Ctrl+R starts no run in the wizard.
  if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier);
  // The window gets the key directly as well, which covers the case where no widget has the focus.
  QTest::keyClick(_app->window(), Qt::Key_R, Qt::ControlModifier);
  // Gives a run that was started by mistake time to show up before the count is read.
  advance(5s);
  EXPECT_EQ(runsFrom(QStringLiteral("retry")), 0);

  DesktopWindow::instance().toApp();
  settle();
  ASSERT_NE(shell(), nullptr);
  press(Qt::Key_2);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::servers);
}

TEST_F(DesktopShellTest, ARequiredUpdateShowsItsScreenUnderTheShellsTitleBarWithoutTheKeys) {
  // No sync (no consent), so the cached offer stands: build 250 is below the minimum.
  Preferences::setBool(QStringLiteral("privacyAnswered"), false);
  // The minimum of 300 is what makes the update required for build 250. The same bytes serve as
  // the cached config and as the scripted answer, so a fetch wouldn't change the outcome.
  const QByteArray offer =
      R"({"update":{"windows":{"latestBuild":400,"minBuild":300,"latestVersion":"4.0"}}})";
  Preferences::setText(QStringLiteral("remoteConfig"), QString::fromUtf8(offer));
  RemoteConfig::load();
  _http->script(firstBase + QStringLiteral("/app"), {FakeHttpClient::answer(200, offer)});
  service();
  start();
  ASSERT_TRUE(AppUpdate::isRequired());
  auto* screen = qobject_cast<UpdateRequiredScreen*>(_app->home());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(shell(), nullptr);
  auto* bar = screen->findChild<DesktopTitleBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->updatePill()->isShown()) << "the screen itself offers the update";
  // No shell exists to handle Ctrl+2, so the page has to stay at home.
  if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::home);
}

TEST_F(DesktopShellTest, CtrlRReconnectsWithRetryWhileConnectedAndNothingWhileARunIsBusy) {
  // The starts are used in order: the first connects, the second hangs and so keeps the Ctrl+R run
  // busy, and the third is left for what follows it.
  service({Start::ok(), Start::neverAnswered(), Start::ok()});
  start();
  TaskProbe<> first(app().connect());
  whileHidden([&] { ASSERT_TRUE(runUntil([&] { return first.done(); })); });
  // An ASSERT inside a lambda leaves just the lambda and not the test, so the connection is
  // checked again out here before the key is pressed.
  ASSERT_TRUE(tunnelUp(app()));

  press(Qt::Key_R);
  settle();
  EXPECT_EQ(runsFrom(QStringLiteral("retry")), 1);
  ASSERT_TRUE(app().busy()) << "the second start is never answered";
  press(Qt::Key_R);
  advance(1s);
  EXPECT_EQ(runsFrom(QStringLiteral("retry")), 1) << "ignored while the run is busy";
  // Lets the pending run finish, so that it isn't still busy when the fixture is torn down.
  whileHidden([&] { ASSERT_TRUE(runUntil([&] { return !app().busy(); })); });
}

TEST_F(DesktopShellTest, CtrlQQuitsThroughTheQuitHookAndEndsTheEventLoopWithZero) {
  service();
  start();
  int hooks = 0;
  // The hook has to be a coroutine, hence the co_return although nothing is awaited. It counts in
  // a local variable, so it must run before the test returns.
  DesktopWindow::instance().onQuit = [&hooks]() -> QCoro::Task<> {
    ++hooks;
    co_return;
  };
  QSignalSpy finished(&DesktopWindow::instance(), &DesktopWindow::finished);
  // QPointer turns null when the window is deleted, so the check further down doesn't touch a dead
  // object.
  QPointer<QWidget> window = _app->window();
  // The key arrives while the application's event loop runs, as in the app; a guard ends the
  // loop should the quit never come.
  QTimer::singleShot(0, [] { press(Qt::Key_Q); });
  // The 20 seconds are real time. The exit code 99 differs from the wanted 0, so a quit that
  // doesn't come fails the check on exec() instead of hanging the test.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(std::chrono::seconds(20));
  EXPECT_EQ(QCoreApplication::exec(), 0);
  guard.stop();
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(finished.count(), 1);
  // Objects given to deleteLater wait for an event loop, and this one has ended, so their deletion
  // is carried out by hand before the window is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull()) << "the window went";
  // Cleared so that the fixture's tear-down doesn't find an app whose window is already gone.
  _app = nullptr;
}

TEST_F(DesktopShellTest, CtrlKCtrlFAndTheSearchFieldOpenThePaletteOverTheShell) {
  service();
  start();
  // The opener installed here just notes its context and shows nothing, so no palette covers the
  // search field when it is clicked.
  QList<QWidget*> contexts;
  PaletteOpener::install([&contexts](QWidget* context) { contexts << context; });
  press(Qt::Key_K);
  press(Qt::Key_F);
  // With Shift added the key must not open the palette, which is why four inputs leave three
  // contexts: the shell for each of the two keys and the field for the click.
  press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  auto* field = shell()->pageArea()->pageView()->findChild<SearchField*>();
  ASSERT_NE(field, nullptr);
  QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // The opener holds a reference to the local list, so it is taken out before the first ASSERT
  // that could leave the test early.
  PaletteOpener::install({});
  ASSERT_EQ(contexts.size(), 3);
  EXPECT_EQ(contexts[0], shell());
  EXPECT_EQ(contexts[1], shell());
  EXPECT_EQ(contexts[2], field);
}

TEST_F(DesktopShellTest, ADoubleClickOnTheTitleBarMaximisesAndRestores) {
  service();
  start();
  QWidget* window = _app->window();
  QWidget* drag = shell()->titleBar()->dragArea();
  // The double-click toggles, so the two checks below hold for a window that starts unmaximised.
  ASSERT_FALSE(window->isMaximized());
  QTest::mouseDClick(drag, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
  EXPECT_TRUE(window->isMaximized());
  QTest::mouseDClick(drag, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
  EXPECT_FALSE(window->isMaximized());
}

TEST_F(DesktopShellTest, TheShellsBackgroundIsOpaqueWithoutABackdrop) {
  service();
  start();
  ASSERT_FALSE(DesktopWindow::instance().backdrop());
  EXPECT_EQ(DesktopShell::windowBackground().alpha(), 255);
  // The colour alone doesn't prove that it gets painted, so the rendered shell is checked too, at
  // its centre pixel.
  const QImage picture = shell()->grab().toImage();
  EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 255);
}

}  // namespace
}  // namespace zelmor::testing

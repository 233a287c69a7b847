/*
 * Drives the whole setup wizard with keys and clicks: consent, connection, goal, permission and
 * done. The fixture supplies the window, a clock the tests advance by hand, and the records
 * `consents` and `dones` of what the wizard reported outward. Waits and animations run on that
 * clock, so the tests can stop just before, halfway through or at the end of one. Preferences,
 * region, goal and language live in shared state, which a test sets before it opens the wizard
 * when the step is to start from it.
 */
#include "ui/desktop/wizard/setup_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/config/region.h"
#include "core/runtime/tasks.h"
#include "l10n/app_language.h"
#include "tests/ui/desktop/wizard/wizard_fixture.h"
#include "tests/ui/widget_image.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/wizard/check_card.h"
#include "ui/desktop/wizard/connection_step.h"
#include "ui/desktop/wizard/consent_step.h"
#include "ui/desktop/wizard/done_step.h"
#include "ui/desktop/wizard/exposed_row.h"
#include "ui/desktop/wizard/goal_feedback.h"
#include "ui/desktop/wizard/goal_step.h"
#include "ui/desktop/wizard/goal_tile.h"
#include "ui/desktop/wizard/permission_step.h"
#include "ui/desktop/wizard/step_fade.h"
#include "ui/desktop/wizard/step_row.h"
#include "ui/desktop/wizard/tray_picture.h"
#include "ui/desktop/wizard/wizard_sidebar.h"
#include "ui/palette.h"
#include "ui/widgets/frame_ticker.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class SetupWizardTest : public WizardFixture {
protected:
  // Straight to a step by the keyboard, from a wizard that starts at connection.
  SetupWizard& openAt(WizardStep step) {
    // With the consent already answered the wizard opens at connection, which is where the key
    // presses below begin.
    Preferences::setBool(QStringLiteral("privacyAnswered"), true);
    SetupWizard& wizard = open();
    // The conditions build on each other in step order. For permission, Return leaves connection,
    // Right chooses a goal, since none means no way on, and Return leaves the goal step. When a
    // goal is already stored, Right moves on from it.
    if (step >= WizardStep::goal) key(Qt::Key_Return);
    if (step >= WizardStep::permission) {
      key(Qt::Key_Right);
      key(Qt::Key_Return);
    }
    if (step == WizardStep::done) {
      key(Qt::Key_Return);
      // Return has only started the installation; the step changes once the clock has run for the
      // full wait.
      _clock.advance(SetupWizard::installWait);
    }
    settle();
    EXPECT_EQ(wizard.step(), step);
    return wizard;
  }

  bool primaryEnabled() const { return _wizard->primaryButton()->isEnabled(); }
  QString primaryText() const { return _wizard->primaryButton()->options().label; }
  QString counterText() const { return _wizard->counter()->text(); }

  // These casts look at the step shown at the moment of the call and give null for a step of
  // another kind. Call them again after a step change instead of keeping the pointer.
  ConsentStep* consent() const { return qobject_cast<ConsentStep*>(_wizard->stepView()); }
  GoalStep* goals() const { return qobject_cast<GoalStep*>(_wizard->stepView()); }
  PermissionStep* permission() const { return qobject_cast<PermissionStep*>(_wizard->stepView()); }
  DoneStep* done() const { return qobject_cast<DoneStep*>(_wizard->stepView()); }
};

TEST_F(SetupWizardTest, AUserWhoConsentedBeforeStartsAtConnectionWithNoWayBack) {
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  SetupWizard& wizard = open();
  EXPECT_EQ(wizard.step(), WizardStep::connection);
  EXPECT_EQ(counterText(), QStringLiteral("Step 2 of 5"));
  EXPECT_EQ(wizard.backButton(), nullptr);
  EXPECT_EQ(primaryText(), QStringLiteral("Protect me"));
  // The sidebar lists all steps, so the skipped consent still has row 0 and connection is row 1,
  // in line with the counter's 2 of 5.
  const QList<StepRow*>& rows = wizard.sidebar()->rows();
  EXPECT_EQ(rows[0]->place(), StepRow::Place::before) << "the consent shows as passed";
  EXPECT_EQ(rows[1]->place(), StepRow::Place::current);
  EXPECT_EQ(rows[2]->place(), StepRow::Place::after);

  key(Qt::Key_Escape);
  // Called directly as well, since the missing button and the ignored Escape alone would not show
  // that back() itself refuses.
  wizard.back();
  EXPECT_EQ(wizard.step(), WizardStep::connection);
  // A consent given in an earlier run is not reported a second time.
  EXPECT_EQ(consents, 0);
}

TEST_F(SetupWizardTest, TheConsentRunsByKeyboardFromTheWizardsOwnFocus) {
  SetupWizard& wizard = open();
  ASSERT_EQ(wizard.step(), WizardStep::consent);
  EXPECT_EQ(QApplication::focusWidget(), &wizard) << "the wizard takes the focus when shown";
  EXPECT_EQ(counterText(), QStringLiteral("Step 1 of 5"));
  EXPECT_EQ(wizard.backButton(), nullptr);

  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), consent()->dataCard());
  key(Qt::Key_Space);
  EXPECT_TRUE(wizard.dataConsent());
  EXPECT_TRUE(consent()->dataCard()->isTicked());
  // Return asks to continue and does not tick the focused card; with one card ticked the wizard
  // stays where it is.
  key(Qt::Key_Return);
  EXPECT_EQ(wizard.step(), WizardStep::consent) << "the terms are still open";

  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), consent()->termsCard());
  key(Qt::Key_Space);
  EXPECT_TRUE(wizard.termsAccepted());
  EXPECT_TRUE(primaryEnabled());
  // Ticking both cards is not yet the consent: it is reported once, when the step is left.
  EXPECT_EQ(consents, 0);

  key(Qt::Key_Return);
  EXPECT_EQ(wizard.step(), WizardStep::connection);
  EXPECT_EQ(consents, 1);
  // The card that had the focus disappears with its step. If the focus were lost with it, the
  // Return below would not reach the wizard.
  EXPECT_TRUE(wizard.isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == &wizard)
      << "the focus stays in the wizard when the cards go";
  key(Qt::Key_Return);
  EXPECT_EQ(wizard.step(), WizardStep::goal);
}

TEST_F(SetupWizardTest, BothCardsAreNeededAndASecondClickUnticks) {
  SetupWizard& wizard = open();
  const auto cards = {consent()->dataCard(), consent()->termsCard()};
  EXPECT_FALSE(primaryEnabled());
  click(consent()->dataCard());
  EXPECT_TRUE(wizard.dataConsent());
  EXPECT_FALSE(primaryEnabled());
  // Aims near the right edge, away from the legal line: a click on one of its links would open a
  // page and leave the card unticked.
  click(consent()->termsCard(), QPoint(consent()->termsCard()->width() - 20, 20));
  EXPECT_TRUE(wizard.termsAccepted());
  EXPECT_TRUE(primaryEnabled());
  // Runs the box animation to its end, so that both cards show the fully ticked look of 1.
  _clock.advance(CheckCard::boxChange);
  for (CheckCard* card : cards)
    EXPECT_EQ(card->tickedLook(), 1);

  click(consent()->dataCard());
  EXPECT_FALSE(wizard.dataConsent());
  EXPECT_FALSE(consent()->dataCard()->isTicked());
  EXPECT_FALSE(primaryEnabled());
  // Half of the 140 ms, where the look has to lie strictly between ticked and unticked although
  // isTicked() has already changed.
  _clock.advance(70ms);
  EXPECT_GT(consent()->dataCard()->tickedLook(), 0) << "the box changes over 140 ms";
  EXPECT_LT(consent()->dataCard()->tickedLook(), 1);
  key(Qt::Key_Return);
  // Goes past the keyboard and the disabled button: next() has to check the consent itself.
  spawn(wizard.next());
  EXPECT_EQ(wizard.step(), WizardStep::consent);
  EXPECT_EQ(consents, 0);
}

TEST_F(SetupWizardTest, ThePrimaryButtonContinuesAndKeypadEnterToo) {
  SetupWizard& wizard = open();
  click(consent()->dataCard());
  click(consent()->termsCard(), QPoint(consent()->termsCard()->width() - 20, 20));
  click(wizard.primaryButton());
  EXPECT_EQ(wizard.step(), WizardStep::connection);
  // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so each has to be
  // handled.
  key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(wizard.step(), WizardStep::goal);
  EXPECT_EQ(counterText(), QStringLiteral("Step 3 of 5 · Use the arrow keys to choose"));
  ASSERT_NE(wizard.backButton(), nullptr);
}

// One arrow press: the goal stored beforehand, or none, and the goal that must be selected after
// it.
struct GoalKeyRow {
  const char* name;
  std::optional<VpnGoal> from;
  Qt::Key key;
  VpnGoal to;
};

class GoalKeyTest : public SetupWizardTest, public ::testing::WithParamInterface<GoalKeyRow> {};

TEST_P(GoalKeyTest, TheArrowsMoveTheSelectionWithinTheGrid) {
  const GoalKeyRow& row = GetParam();
  // Stored before the wizard opens, because the goal step takes its preselection from there.
  if (row.from) Funnel::setGoal(row.from);
  SetupWizard& wizard = openAt(WizardStep::goal);
  EXPECT_EQ(wizard.goal(), row.from) << "a stored goal is preselected";
  key(row.key);
  EXPECT_EQ(wizard.goal(), row.to);
  // Checks every tile, so a previous selection that stayed lit beside the new one would fail too.
  for (GoalTile* tile : goals()->tiles())
    EXPECT_EQ(tile->isSelected(), tile->goal() == row.to);
  EXPECT_TRUE(primaryEnabled());
}

// With nothing chosen, any arrow selects wifi instead of moving on from it. Left on wifi and Right
// on privacy stay put, and moves that would leave the grid end on the same two goals: Up from
// streaming gives wifi, Down from travel gives privacy.
INSTANTIATE_TEST_SUITE_P(
    Keys, GoalKeyTest,
    ::testing::Values(GoalKeyRow{"FirstRightSelectsWifi", std::nullopt, Qt::Key_Right, VpnGoal::wifi},
                      GoalKeyRow{"FirstLeftSelectsWifi", std::nullopt, Qt::Key_Left, VpnGoal::wifi},
                      GoalKeyRow{"FirstUpSelectsWifi", std::nullopt, Qt::Key_Up, VpnGoal::wifi},
                      GoalKeyRow{"FirstDownSelectsWifi", std::nullopt, Qt::Key_Down, VpnGoal::wifi},
                      GoalKeyRow{"LeftOnWifiStays", VpnGoal::wifi, Qt::Key_Left, VpnGoal::wifi},
                      GoalKeyRow{"UpOnStreamingSelectsWifi", VpnGoal::streaming, Qt::Key_Up, VpnGoal::wifi},
                      GoalKeyRow{"DownOnTravelSelectsPrivacy", VpnGoal::travel, Qt::Key_Down,
                                 VpnGoal::privacy},
                      GoalKeyRow{"RightOnPrivacyStays", VpnGoal::privacy, Qt::Key_Right, VpnGoal::privacy},
                      GoalKeyRow{"DownOnWifiSelectsUnblock", VpnGoal::wifi, Qt::Key_Down, VpnGoal::unblock}),
    [](const ::testing::TestParamInfo<GoalKeyRow>& info) { return std::string(info.param.name); });

TEST_F(SetupWizardTest, WithoutAGoalNothingContinuesAndTheFeedbackIsInvisible) {
  SetupWizard& wizard = openAt(WizardStep::goal);
  EXPECT_FALSE(primaryEnabled());
  EXPECT_EQ(goals()->feedback()->opacity(), 0);
  // Return must not get round the disabled button while no goal is chosen.
  key(Qt::Key_Return);
  EXPECT_EQ(wizard.step(), WizardStep::goal);

  click(goals()->tiles()[2]);
  EXPECT_EQ(wizard.goal(), VpnGoal::gaming);
  // Half of the 160 ms fade, so the opacity is between 0 and 1; the next 80 ms complete it.
  _clock.advance(80ms);
  EXPECT_GT(goals()->feedback()->opacity(), 0) << "the strip fades in over 160 ms";
  EXPECT_LT(goals()->feedback()->opacity(), 1);
  _clock.advance(80ms);
  EXPECT_EQ(goals()->feedback()->opacity(), 1);
  EXPECT_EQ(goals()->feedback()->text(), QStringLiteral("We will favor servers with the lowest ping."));

  EXPECT_FALSE(Funnel::goal()) << "stored only when the step is left";
  key(Qt::Key_Return);
  EXPECT_EQ(wizard.step(), WizardStep::permission);
  EXPECT_EQ(Funnel::goal(), VpnGoal::gaming);
  // The goal is kept in the preferences as a word, so renaming it would lose what users have
  // stored.
  EXPECT_EQ(Preferences::textValue(QStringLiteral("onboarding.goal")), QStringLiteral("gaming"));
}

TEST_F(SetupWizardTest, TheArrowsOnlyMoveTheGoalOnTheGoalStep) {
  SetupWizard& wizard = openAt(WizardStep::connection);
  key(Qt::Key_Right);
  // On the connection step the arrow has no effect, not even a hidden one that would show up later
  // as a preselected goal.
  EXPECT_FALSE(wizard.goal());
  key(Qt::Key_Return);
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  ASSERT_EQ(wizard.step(), WizardStep::permission);
  // One Right on the goal step chose wifi. If the arrows still worked here, this one would move
  // the choice past it.
  key(Qt::Key_Right);
  EXPECT_EQ(wizard.goal(), VpnGoal::wifi);
}

TEST_F(SetupWizardTest, ThePermissionWaitsOnTheClockWithEnterIgnoredThenShowsDone) {
  SetupWizard& wizard = openAt(WizardStep::permission);
  EXPECT_EQ(primaryText(), QStringLiteral("Install"));
  EXPECT_FALSE(permission()->showsProgress());
  click(wizard.primaryButton());
  EXPECT_TRUE(wizard.installing());
  EXPECT_TRUE(permission()->showsProgress());
  EXPECT_FALSE(primaryEnabled());

  // Stops one millisecond short of the end, the last moment at which the wait must still hold.
  _clock.advance(SetupWizard::installWait - 1ms);
  // Neither key may skip the wait or start it anew: the single millisecond that follows is enough
  // to finish it.
  key(Qt::Key_Return);
  key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(wizard.step(), WizardStep::permission);
  EXPECT_TRUE(wizard.installing());
  _clock.advance(1ms);
  EXPECT_EQ(wizard.step(), WizardStep::done);
  EXPECT_FALSE(wizard.installing());
  EXPECT_TRUE(wizard.installed());
  EXPECT_EQ(primaryText(), QStringLiteral("Connect now"));
  EXPECT_TRUE(dones.isEmpty());
  // Lets a long time pass to show that no second timer is left to move the wizard or end it.
  _clock.advance(10s);
  EXPECT_EQ(wizard.step(), WizardStep::done) << "one wait, one move";
}

TEST_F(SetupWizardTest, BackDuringTheWaitStillEndsAtDone) {
  SetupWizard& wizard = openAt(WizardStep::permission);
  key(Qt::Key_Return);
  // The wait keeps running after Escape has left the step: 500 ms before it and 700 ms after it,
  // 1200 ms together, bring the wizard to done from the goal step.
  _clock.advance(500ms);
  key(Qt::Key_Escape);
  EXPECT_EQ(wizard.step(), WizardStep::goal);
  EXPECT_TRUE(primaryEnabled()) << "the goal is still chosen";
  _clock.advance(700ms);
  EXPECT_EQ(wizard.step(), WizardStep::done);
}

TEST_F(SetupWizardTest, BackFromDoneThenStraightToDoneWithoutANewWait) {
  SetupWizard& wizard = openAt(WizardStep::done);
  click(wizard.backButton());
  EXPECT_EQ(wizard.step(), WizardStep::permission);
  // The wizard remembers that the installation is done, so the button now offers to continue
  // instead of installing.
  EXPECT_EQ(primaryText(), QStringLiteral("Continue"));
  EXPECT_TRUE(primaryEnabled());
  // The clock is not advanced after this, so the move to done cannot depend on another wait.
  key(Qt::Key_Return);
  EXPECT_EQ(wizard.step(), WizardStep::done);
  EXPECT_FALSE(wizard.installing());
}

TEST_F(SetupWizardTest, ConnectNowHandsTheEndToTheRootWithConnect) {
  SetupWizard& wizard = openAt(WizardStep::done);
  key(Qt::Key_Return);
  // The flag says that the user wants to connect, and exactly one report is expected.
  EXPECT_EQ(dones, QList<bool>{true});
  EXPECT_EQ(wizard.step(), WizardStep::done) << "the wizard does not move: the root replaces it";
}

TEST_F(SetupWizardTest, TheDoneSwitchesWriteAtOnceAndFollowTheStore) {
  openAt(WizardStep::done);
  DSwitch* start = done()->startSwitch();
  DSwitch* connect = done()->connectSwitch();
  EXPECT_TRUE(start->value());
  EXPECT_TRUE(connect->value());
  // Clicks the middle of the track, as the switch widget may be larger than the part drawn as a
  // switch.
  click(start, start->trackRect().center().toPoint());
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.startWithWindows")), false);
  EXPECT_FALSE(start->value()) << "the switch shows the stored value";
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), connect) << "Tab from the first switch reaches the second";
  key(Qt::Key_Space);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("desktop.connectOnLaunch")), false);
  EXPECT_FALSE(connect->value());
  EXPECT_EQ(QApplication::focusWidget(), connect) << "the focus stays on the switch";

  // Changes the stored settings without touching the widgets, so the switch and the key label must
  // be following the store. The stored "ctrl+shift+v" is shown as "Ctrl+Shift+V".
  DesktopSettings::setStartWithWindows(true);
  DesktopSettings::setHotkey(QStringLiteral("ctrl+shift+v"));
  EXPECT_TRUE(start->value());
  EXPECT_EQ(done()->hotkey()->label(), QStringLiteral("Ctrl+Shift+V"));
  EXPECT_TRUE(dones.isEmpty()) << "nothing of it finishes the wizard";
}

TEST_F(SetupWizardTest, TheConnectionRowsShowTheHomeConnectionOrADash) {
  ConnectionInfo home;
  home.ip = QStringLiteral("198.51.100.4");
  home.city = QStringLiteral("Berlin");
  home.country = QStringLiteral("Germany");
  home.isp = QStringLiteral("Example Telecom");
  for (const bool known : {false, true}) {
    // Set before the wizard opens, because the rows take their values while the step is being
    // built.
    Region::setHomeInfo(known ? std::optional(home) : std::nullopt);
    openAt(WizardStep::connection);
    const auto* view = qobject_cast<ConnectionStep*>(_wizard->stepView());
    ASSERT_NE(view, nullptr);
    QStringList values;
    // Collected in row order: address, then city and country joined as "Berlin, Germany", then
    // provider. Without home information each row shows a dash.
    for (const ExposedRow* row : view->rows())
      values.append(row->value());
    const QStringList expected =
        known ? QStringList{QStringLiteral("198.51.100.4"), QStringLiteral("Berlin, Germany"),
                            QStringLiteral("Example Telecom")}
              : QStringList{QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
    EXPECT_EQ(values, expected);
    // Read when the step is built: later news of the connection do not reach it.
    Region::setHomeInfo(std::nullopt);
    EXPECT_EQ(view->rows()[0]->value(), expected[0]);
  }
}

TEST_F(SetupWizardTest, TheTrayPictureShowsTheLocalTimeInTheLocalesShortForm) {
  for (const char* language : {"en", "de"}) {
    QCoro::waitFor(AppLanguage::choose(QString::fromLatin1(language)));
    openAt(WizardStep::done);
    // The expected time is 05:06:07.089; the short form drops seconds and milliseconds.
    EXPECT_EQ(done()->tray()->time(),
              AppLanguage::locale().toString(QTime(5, 6, 7, 89), QLocale::ShortFormat));
  }
  // German was chosen last, so this pins its form with the leading zero as literal text,
  // independent of the locale call above.
  EXPECT_EQ(done()->tray()->time(), QStringLiteral("05:06"));
  // The language is shared by the whole program, so the choice is withdrawn before other tests
  // run.
  QCoro::waitFor(AppLanguage::choose(std::nullopt));
}

TEST_F(SetupWizardTest, AStepChangeCrossFadesOver220ms) {
  SetupWizard& wizard = openAt(WizardStep::connection);
  key(Qt::Key_Return);
  StepFade* host = wizard.stepHost();
  EXPECT_TRUE(host->isFading());
  // During the fade the host shows a picture of the old step along with the new one.
  EXPECT_TRUE(host->showsSnapshot());
  _clock.advance(110ms);
  EXPECT_GT(host->progress(), 0);
  EXPECT_LT(host->progress(), 1);
  // The second 110 ms completes the 220 ms and brings the progress to exactly 1.
  _clock.advance(110ms);
  EXPECT_EQ(host->progress(), 1);
  // One more frame is allowed before the fade counts as over and the snapshot has to be gone.
  _clock.advance(FrameTicker::interval);
  EXPECT_FALSE(host->isFading());
  EXPECT_FALSE(host->showsSnapshot()) << "the live step shows once the fade is over";
}

TEST_F(SetupWizardTest, ALanguageChangeRemakesTheTextsAndKeepsTheStepTheTicksAndTheFocus) {
  SetupWizard& wizard = open();
  key(Qt::Key_Tab);
  key(Qt::Key_Space);
  QCoro::waitFor(AppLanguage::choose(QStringLiteral("de")));
  // Qt announces a new language to widgets with this event; the test sends it to the window itself
  // after the new texts are loaded.
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(_window.get(), &change);
  EXPECT_EQ(wizard.step(), WizardStep::consent);
  // Asks for the card again through consent(), since the one from before the change may have been
  // replaced.
  EXPECT_TRUE(consent()->dataCard()->isTicked());
  EXPECT_EQ(QApplication::focusWidget(), consent()->dataCard());
  EXPECT_EQ(counterText(), Strings::format(QStringLiteral("Desktop.wizard.step"), {1, 5}));
  // The line above compares two results of the same lookup, so this one shows that the text really
  // left English.
  EXPECT_NE(counterText(), QStringLiteral("Step 1 of 5"));
  QCoro::waitFor(AppLanguage::choose(std::nullopt));
}

TEST_F(SetupWizardTest, TheSidebarTintIsOpaqueWithoutTheBackdropInBothThemes) {
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    const QColor tint = WizardSidebar::background();
    // Without the backdrop nothing is meant to show through, so the tint must be fully opaque.
    EXPECT_EQ(tint.alpha(), 255);
    EXPECT_EQ(tint.rgb(), DS::paneTint().rgb());
  }
}

// Where the accent colour lies in a painted widget, as the mean column of its pixels.
double accentColumn(QWidget& widget) {
  const QImage image = widgetImage(widget);
  const QRgb accent = Palette::accent().rgb();
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (accent & 0xFFFFFF)) {
        // Alpha is masked out of the comparison, so only the color counts. Matches in columns 10
        // and 12, one each, give a mean of 11.
        sum += x;
        ++count;
      }
  // No column is negative, so -1 can only mean that the accent color was not found; callers check
  // for it before using the result.
  return count ? sum / count : -1;
}

TEST_F(SetupWizardTest, FromRightToLeftTheStepCircleAndTheCardsBoxSitAtTheOtherEnd) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    StepRow row(1, QStringLiteral("Privacy"), StepRow::Place::current);
    row.setLayoutDirection(direction);
    row.resize(184, StepRow::rowHeight);
    const double column = accentColumn(row);
    ASSERT_GE(column, 0);
    // The circle is at the left when reading from left to right and at the right otherwise, so its
    // mean column is compared with the middle of the row.
    EXPECT_EQ(column > row.width() / 2.0, direction == Qt::RightToLeft);

    auto* card = new CheckCard(
        QStringLiteral("description"), true, [] {}, new QWidget);
    TestWindow window(card);
    window.setLayoutDirection(direction);
    window.resize(400, 80);
    window.show();
    // The box is at the opposite end from the circle, which is why this expects LeftToRight where
    // the row expects RightToLeft.
    EXPECT_EQ(card->boxRect().center().x() > card->width() / 2.0, direction == Qt::LeftToRight);
    // Converted into the card's coordinates, the ones boxRect uses; without that the overlap test
    // would compare unrelated positions.
    const QRectF body(card->body()->mapTo(card, QPoint(0, 0)), card->body()->size());
    // Ensures that the body really fills more than half of the 400 pixels, as an empty one would
    // pass the overlap check for nothing.
    EXPECT_GT(body.width(), 200);
    EXPECT_FALSE(body.intersects(card->boxRect())) << "the content keeps clear of the box";
  }
}

}  // namespace
}  // namespace zelmor::testing

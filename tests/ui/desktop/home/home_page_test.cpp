/*
 * Takes the home page through whole connection runs on the fake service and checks what it shows:
 * status row, timer, card, main button, mascot, globe and mode panel. A test scripts the service's
 * answers first, then brings the controller to a state, and reads the widgets last; page() builds
 * the view on first use and the same view then follows the controller. Two tables, one of looks
 * and one of failure causes, feed the parameterised tests, while the other tests each follow one
 * behaviour. Clicks are judged by their traces: lines in the connection log, stored preferences
 * and counted signals of the controller.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/desktop_settings.h"
#include "core/vpn/internet_state.h"
#include "l10n/l10n.h"
#include "tests/ui/desktop/home/home_fixture.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/export_logs.h"
#include "ui/desktop/home/blocked_card.h"
#include "ui/desktop/home/exposed_card.h"
#include "ui/desktop/home/failed_card.h"
#include "ui/desktop/home/home_state.h"
#include "ui/desktop/home/main_button.h"
#include "ui/desktop/home/mode_panel.h"
#include "ui/desktop/home/mode_segmented.h"
#include "ui/desktop/home/protected_card.h"
#include "ui/desktop/home/session_timer.h"
#include "ui/desktop/home/session_view.h"
#include "ui/desktop/home/status_row.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/format_rate.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/shell/page_header.h"
#include "ui/widgets/globe_dial.h"
#include "ui/widgets/mascot.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// How a user gets the page into each look.
enum class Reach { idle, connecting, connected, disconnecting, serviceDown };

// Adds named starting states to the fixture, with short ways to the button and the card that most
// checks read.
class HomePageTest : public HomeFixture {
protected:
  void TearDown() override {
    // The probe outlives the run, which the fixture ends.
    HomeFixture::TearDown();
    _run.reset();
  }

  // Moves only the controller and does not build the page, so the caller's first page() may meet a
  // state that is already reached. The fake service has to be scripted before the run starts,
  // which is why each case begins with it.
  void reach(Reach how) {
    switch (how) {
      case Reach::idle:
        service();
        break;
      case Reach::connecting:
        // The service takes the start but the tunnel never comes up while the test looks.
        service({Start::staysConnecting()});
        // This run never ends by itself, so connectToEnd() would fail waiting for it. The probe
        // keeps it alive while settle() lets it get as far as connecting.
        _run = std::make_unique<TaskProbe<>>(controller().connect());
        settle();
        break;
      case Reach::connected:
        // One start is for the connect here; the second is left for tests that make the tunnel
        // reconnect, such as a change of mode.
        service({Start::ok(), Start::ok()});
        connectToEnd();
        break;
      case Reach::disconnecting:
        // A service already stopping a tunnel when the app starts.
        service();
        // Set before controller() is called, so that the stop is already under way when the
        // controller is first used here.
        _service->preset("disconnecting");
        controller();
        settle();
        break;
      // connectToEnd() accepts this state too: a run that finds no service still completes without
      // an exception and leaves its cause in lastFailure().
      case Reach::serviceDown:
        // No service answers: the run fails at once.
        connectToEnd();
        break;
    }
  }

  DButton& button() { return *page().mainButton()->button(); }
  // Fetch the card again after a change of state: another kind means a card of another class, so
  // an earlier pointer serves only while the kind stays the same.
  StateCard* card() { return page().session()->card(); }

  // Holds the unfinished connect of Reach::connecting and stays null in the other states.
  std::unique_ptr<TaskProbe<>> _run;
};

// One state with all that the page must show in it. The texts are functions because the table is
// built before any SetUp() runs; the test calls them later, when language and settings are in
// place.
struct LookCase {
  const char* name;
  Reach reach;
  HeroState hero;
  std::function<QString()> status;
  StateCardKind card;
  std::function<QString()> label;
  DButtonKind kind;
  // An empty optional means a button without a key cap.
  std::function<std::optional<QString>()> shortcut;
  MascotMood mood;
  // When false, the timer must also read 00:00:00.
  bool timerLit;
  // What a click on the main button leaves in the connection log.
  QString clickLine;
};

// Parameters print as their names.
void PrintTo(const LookCase& look, std::ostream* out) {
  *out << look.name;
}

class HomeLookTest : public HomePageTest, public ::testing::WithParamInterface<LookCase> {};

// Everything is read before the click, because the click starts or stops a run and so may change
// the look under test.
TEST_P(HomeLookTest, EachLookHasItsStatusCardButtonAndMoodAndTheButtonCallsWithItsSource) {
  const LookCase& look = GetParam();
  reach(look.reach);
  EXPECT_EQ(heroStateOf(controller()), look.hero);
  StatusRow& status = *page().session()->statusRow();
  EXPECT_EQ(status.state(), look.hero);
  EXPECT_EQ(status.text(), look.status());
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(card()->kind(), look.card);
  EXPECT_EQ(page().session()->mood(), look.mood);
  EXPECT_EQ(page().session()->timer()->isLit(), look.timerLit);
  // A lit timer counts the session, so its text is left open; an unlit one has to rest at zero.
  if (!look.timerLit) {
    EXPECT_EQ(page().session()->timer()->text(), QStringLiteral("00:00:00"));
  }
  EXPECT_EQ(button().options().label, look.label());
  EXPECT_EQ(button().accessibleName(), look.label());
  EXPECT_EQ(button().options().kind, look.kind);
  EXPECT_EQ(button().options().shortcut, look.shortcut());
  EXPECT_EQ(button().options().height, 58);
  EXPECT_TRUE(button().options().expand);
  EXPECT_EQ(button().options().fontSize, 17);

  QTest::mouseClick(&button(), Qt::LeftButton);
  settle();
  // Exactly one matching line shows that the click reached the controller once and under the right
  // source. In ServiceDown, for instance, the run that failed logged source=button, so the line
  // with source=retry can come only from the click.
  EXPECT_EQ(connectLines().filter(look.clickLine).size(), 1) << connectLines().join(u'\n').toStdString();
}

// Connecting and Disconnecting share the soft button without a key cap, yet a click cancels the
// run in the first and starts one in the second. Connected expects the celebration although its
// page is built only after the tunnel is up.
INSTANTIATE_TEST_SUITE_P(
    Looks, HomeLookTest,
    ::testing::Values(LookCase{"Idle", Reach::idle, HeroState::disconnected, &L10n::vPNStatusDisconnected,
                               StateCardKind::exposed, &L10n::vPNConnect, DButtonKind::primary,
                               [] { return std::optional<QString>(DesktopSettings::hotkeyLabel()); },
                               MascotMood::idle, false, QStringLiteral("▶ RUN source=button ")},
                      LookCase{"Connecting", Reach::connecting, HeroState::connecting,
                               &L10n::vPNStatusConnecting, StateCardKind::exposed,
                               [] { return L10n::vPNStatusConnecting() + QStringLiteral("…"); },
                               DButtonKind::soft, [] { return std::optional<QString>(); }, MascotMood::peek,
                               false, QStringLiteral("disconnect (button) while connecting")},
                      LookCase{"Connected", Reach::connected, HeroState::connected, &L10n::vPNStatusConnected,
                               StateCardKind::protected_, &L10n::vPNDisconnect, DButtonKind::danger,
                               [] { return std::optional<QString>(); }, MascotMood::celebrate, true,
                               QStringLiteral("disconnect (button)")},
                      LookCase{"Disconnecting", Reach::disconnecting, HeroState::disconnecting,
                               &L10n::vPNStatusDisconnecting, StateCardKind::exposed,
                               [] { return L10n::vPNStatusConnecting() + QStringLiteral("…"); },
                               DButtonKind::soft, [] { return std::optional<QString>(); }, MascotMood::idle,
                               false, QStringLiteral("▶ RUN source=button ")},
                      LookCase{"ServiceDown", Reach::serviceDown, HeroState::failed, &L10n::vPNStatusFailed,
                               StateCardKind::failed, &L10n::vPNTryAgain, DButtonKind::primary,
                               [] { return std::optional<QString>(QStringLiteral("Ctrl+R")); },
                               MascotMood::worried, false, QStringLiteral("▶ RUN source=retry ")}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST_F(HomePageTest, WithNothingKnownTheGlobeHasNoPointTheTimerIsGreyAndTheCardIsExposed) {
  // With no server listed and no home address known, the globe has no place to mark.
  list({});
  reach(Reach::idle);
  EXPECT_FALSE(page().session()->globe()->point());
  EXPECT_EQ(page().session()->statusRow()->text(), L10n::vPNStatusDisconnected());
  EXPECT_EQ(page().session()->timer()->text(), QStringLiteral("00:00:00"));
  EXPECT_FALSE(page().session()->timer()->isLit());
  EXPECT_NE(qobject_cast<ExposedCard*>(card()), nullptr);
  EXPECT_EQ(page().header()->title(), L10n::desktopNavHome());
  // The width is taken from the panel's parent, the column that holds it, because that is what has
  // to keep the fixed side width.
  EXPECT_EQ(page().modes()->parentWidget()->width(), HomePage::sideWidth);
}

// Declared ahead because the two types need each other: FailureCase takes the fixture by
// reference, and the fixture takes FailureCase as its parameter.
class HomeFailureTest;

// One cause of a failed run, with the failure the controller must report and the card the page
// must show for it.
struct FailureCase {
  const char* name;
  // Called before the connect, to put the cause in place.
  std::function<void(HomeFailureTest&)> setUp;
  ConnectFailure failure;
  StateCardKind card;
  std::function<QString()> hint;  // none for the blocked card
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
  *out << failure.name;
}

// The set-up helpers are public because the lambdas in the table are not members and could not
// call protected ones.
class HomeFailureTest : public HomePageTest, public ::testing::WithParamInterface<FailureCase> {
public:
  // What a case sets up before its run.
  void noServers() {
    list({});
    // The service does answer here, so the empty list is the cause of the failure and not a silent
    // service.
    service();
  }
  // Both cases fail the same two starts. Only the state of the network outside tells them apart:
  // without the offline answer the failure is unreachable, with the blocked card; with it the
  // failure is offline, with the failed card.
  void startsFail(bool offline) {
    service({Start::error(), Start::error()});
    if (offline) _network.outside(InternetState::offline);
  }
};

TEST_P(HomeFailureTest, AFailedRunShowsTheCardAndHintOfItsCause) {
  GetParam().setUp(*this);
  connectToEnd();
  // Checked ahead of the card, so that a wrong cause is not mistaken for a wrong choice of card.
  ASSERT_EQ(controller().lastFailure(), GetParam().failure);
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(card()->kind(), GetParam().card);
  // Whether a case has a hint must agree with the class of its card: a failed card needs one to
  // compare, and a blocked card must come from a case without one.
  if (auto* failed = qobject_cast<FailedCard*>(card())) {
    ASSERT_TRUE(GetParam().hint);
    EXPECT_EQ(failed->hint(), GetParam().hint());
    EXPECT_TRUE(shownTexts(*failed).contains(L10n::vPNStatusFailed()));
    EXPECT_NE(failed->findChild<ExportLogsButton*>(), nullptr) << "the log export link";
  } else {
    EXPECT_FALSE(GetParam().hint);
    EXPECT_NE(qobject_cast<BlockedCard*>(card()), nullptr);
  }
}

// ServiceSilent sets up nothing, since a service that was never scripted gives no answer. The
// empty braces of EveryStartFailing make an empty function, which tests as false and so stands for
// "no hint".
INSTANTIATE_TEST_SUITE_P(
    Causes, HomeFailureTest,
    ::testing::Values(FailureCase{"ServiceSilent", [](HomeFailureTest&) {}, ConnectFailure::permissionDenied,
                                  StateCardKind::failed, &L10n::desktopErrorService},
                      FailureCase{"NoServers", [](HomeFailureTest& test) { test.noServers(); },
                                  ConnectFailure::noServers, StateCardKind::failed, &L10n::serversFailedHint},
                      FailureCase{"EveryStartFailing",
                                  [](HomeFailureTest& test) { test.startsFail(false); },
                                  ConnectFailure::unreachable,
                                  StateCardKind::blocked,
                                  {}},
                      FailureCase{"Offline", [](HomeFailureTest& test) { test.startsFail(true); },
                                  ConnectFailure::offline, StateCardKind::failed,
                                  &L10n::supportTipWontConnect}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(HomePageTest, TheProtectedCardFollowsTheExitLookupWithoutANotificationOfTheController) {
  // Set before the connect but needed only after the disconnect, when the exposed card shows this
  // address and city again.
  Region::setHomeInfo(
      ConnectionInfo{QStringLiteral("198.51.100.4"), QStringLiteral("Berlin"), {}, {}, {}, {}, {}});
  reach(Reach::connected);
  auto* protectedCard = qobject_cast<ProtectedCard*>(card());
  ASSERT_NE(protectedCard, nullptr);
  // The ellipsis holds the place of the address until the exit lookup has an answer.
  EXPECT_EQ(protectedCard->address(), QStringLiteral("…"));
  // Created after the connect, so it counts only what follows. A count of zero then proves that
  // the card heard of the new address from LiveExit and not through the controller.
  QSignalSpy notified(&controller(), &ConnectionController::changed);
  LiveExit::setInfo(ConnectionInfo{QStringLiteral("203.0.113.9"), {}, {}, {}, {}, {}, {}});
  EXPECT_EQ(protectedCard->address(), QStringLiteral("203.0.113.9"));
  EXPECT_EQ(notified.count(), 0);
  EXPECT_EQ(card(), protectedCard) << "refreshed in place";

  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  // The protected card belongs to the ended session, so the card is fetched anew.
  auto* exposed = qobject_cast<ExposedCard*>(card());
  ASSERT_NE(exposed, nullptr);
  EXPECT_EQ(exposed->details(), L10n::desktopHomeExposedDetails() + QStringLiteral(" 198.51.100.4 · Berlin"));
}

TEST_F(HomePageTest, TheSpeedsFollowTheSamplerTick) {
  reach(Reach::connected);
  auto* protectedCard = qobject_cast<ProtectedCard*>(card());
  ASSERT_NE(protectedCard, nullptr);
  // Two intervals with different counts show that each tick replaces the last. The download rate
  // ends as 3000, the bytes of the second interval alone, and not as the sum of 8000 or the mean
  // of 4000.
  _service->count(5000, 700);
  advance(LiveTraffic::sampleInterval);
  _service->count(3000, 1'500'000);
  advance(LiveTraffic::sampleInterval);
  EXPECT_EQ(protectedCard->downText(), formatRate(3000));
  EXPECT_EQ(protectedCard->upText(), formatRate(1'500'000));
}

TEST_F(HomePageTest, AutoConnectedOverHysteriaNamesTurboInTheCaptionTheChipAndTheModeLabel) {
  // The only server offers only hysteria2, so automatic mode has a single transport to pick and
  // the outcome is certain.
  list({server("de-h", "Berlin", {"hysteria2"})});
  service({Start::ok()});
  // Read before the connect, while the caption can only announce a pick and the chip still names
  // the stored mode.
  EXPECT_EQ(page().modes()->caption(), L10n::desktopHomeAutoWillPick());
  EXPECT_EQ(page().session()->statusRow()->chipText(), connection_mode::title(controller().mode()));
  connectToEnd();
  ASSERT_EQ(controller().activeTransport(), Transport::hysteria2);
  EXPECT_EQ(page().modes()->caption(), L10n::desktopHomeAutoPicked(transportLabel(Transport::hysteria2)));
  // The stored mode is still automatic; the chip takes turbo from the transport that is in use.
  EXPECT_EQ(page().session()->statusRow()->chipMode(), ConnectionMode::turbo);
  EXPECT_EQ(page().session()->statusRow()->chipText(), connection_mode::title(ConnectionMode::turbo));
  EXPECT_EQ(sessionModeLabel(controller()), QStringLiteral("Turbo (Hysteria 2)"));

  ProtocolSettings::setMode(ConnectionMode::stealth);
  // Emitted by hand to make the panel read the stored mode again. Its caption then describes
  // stealth and no longer the transport that was picked.
  emit controller().changed();
  EXPECT_EQ(page().modes()->caption(), connection_mode::tagline(ConnectionMode::stealth))
      << "the stored mode";
}

TEST_F(HomePageTest, ASegmentWritesItsModeOnceAndTheChosenOneDoesNothing) {
  reach(Reach::idle);
  ModeSegmented& picker = *page().modes()->picker();
  EXPECT_TRUE(picker.segment(ConnectionMode::automatic)->isSelected());
  QSignalSpy notified(&controller(), &ConnectionController::changed);

  // Automatic is selected without any stored value, so a click on it must leave the preference
  // absent instead of writing the default.
  QTest::mouseClick(picker.segment(ConnectionMode::automatic), Qt::LeftButton);
  EXPECT_EQ(notified.count(), 0);
  EXPECT_FALSE(Preferences::textValue(QStringLiteral("protocols.mode"))) << "nothing written";

  QTest::mouseClick(picker.segment(ConnectionMode::turbo), Qt::LeftButton);
  settle();
  EXPECT_EQ(Preferences::textValue(QStringLiteral("protocols.mode")), QStringLiteral("turbo"));
  EXPECT_EQ(notified.count(), 1) << "one protocolsChanged";
  EXPECT_TRUE(picker.segment(ConnectionMode::turbo)->isSelected());
  EXPECT_FALSE(picker.segment(ConnectionMode::automatic)->isSelected());
  EXPECT_TRUE(connectLines().filter(QStringLiteral("▶ RUN")).isEmpty()) << "no tunnel to reconnect";

  // The same rule for a mode that was chosen by a click: the count stays at one.
  QTest::mouseClick(picker.segment(ConnectionMode::turbo), Qt::LeftButton);
  EXPECT_EQ(notified.count(), 1);
}

TEST_F(HomePageTest, ASegmentReconnectsARunningTunnel) {
  reach(Reach::connected);
  QTest::mouseClick(page().modes()->picker()->segment(ConnectionMode::stealth), Qt::LeftButton);
  finish();
  // The reconnect is logged under the button source as well, so the first connect and the
  // reconnect make two.
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 2);
  EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::stealth);
}

TEST_F(HomePageTest, TheBlockedCardStoresStealthClearsTheFailureAndConnectsFromTheCard) {
  // The first run uses up the two errors and ends blocked; the third start is for the run that the
  // card begins.
  service({Start::error(), Start::error(), Start::ok()});
  connectToEnd();
  auto* blocked = qobject_cast<BlockedCard*>(card());
  ASSERT_NE(blocked, nullptr);
  EXPECT_EQ(blocked->turnOn()->accessibleName(), L10n::desktopHomeTurnOn() + QStringLiteral(" · Alt+S"));
  QTest::mouseClick(blocked->turnOn(), Qt::LeftButton);
  // Looked at before finish() lets time pass, because the state after a successful run could not
  // show when the failure was cleared.
  EXPECT_FALSE(controller().lastFailure()) << "cleared before the connect";
  finish();
  EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::stealth);
  EXPECT_EQ(runsFrom(QStringLiteral("blocked_card")), 1);
  EXPECT_TRUE(page().modes()->picker()->segment(ConnectionMode::stealth)->isSelected());
  EXPECT_TRUE(tunnelUp(controller()));
}

TEST_F(HomePageTest, TheMascotCelebratesFor2600MsOnEachNewConnection) {
  // One start for each of the two connects; the second connect shows that the celebration is not
  // spent after the first.
  service({Start::ok(), Start::ok()});
  SessionView& session = *page().session();
  EXPECT_EQ(session.mood(), MascotMood::idle);
  connectToEnd();
  EXPECT_EQ(session.mood(), MascotMood::celebrate);
  advance(2599ms);
  EXPECT_EQ(session.mood(), MascotMood::celebrate);
  // A repeated notification at 2599 ms must neither end the celebration nor start it afresh. Had
  // it restarted, the check one millisecond later would still find the mascot celebrating.
  emit controller().changed();
  EXPECT_EQ(session.mood(), MascotMood::celebrate) << "the same look changes nothing";
  advance(1ms);
  EXPECT_EQ(session.mood(), MascotMood::happy);

  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  EXPECT_EQ(session.mood(), MascotMood::idle);
  connectToEnd();
  EXPECT_EQ(session.mood(), MascotMood::celebrate) << "connected again celebrates again";
  EXPECT_TRUE(session.celebrating());

  // Leaving the page stops the celebration.
  _page.reset();
  // This goes past the 2600 ms mark of the second celebration, so a timer that outlived the view
  // would fire here. The session reference is dead by now and must not be used.
  advance(3s);
}

TEST_F(HomePageTest, TheGlobeAreaFollowsTheOfferedHeightWithinItsLimits) {
  service();
  // A window of its own hands its full height to the session view, without the rest of the page
  // taking a share. It is destroyed when the test body ends, and the view with it, before
  // TearDown() disposes of the traffic sampler the view refers to.
  QWidget window;
  auto* view = new SessionView(controller(), traffic());
  showInWindow(window, view, QSize(700, 400));
  SessionView& session = *view;
  // The pairs follow height minus 290, held between 220 and 360: 580 gives 290, 400 would give 110
  // and is raised to 220, and 900 would give 610 and is cut to 360. Heights 510 and 650 sit
  // exactly on the two limits.
  for (const auto& [height, area] :
       std::vector<std::pair<int, int>>{{400, 220}, {510, 220}, {580, 290}, {650, 360}, {900, 360}}) {
    window.resize(700, height);
    settle();
    EXPECT_EQ(session.area(), area) << height;
    EXPECT_EQ(SessionView::areaFor(height), area);
    EXPECT_DOUBLE_EQ(session.globe()->dialSize(), 0.87 * area);
    // The width is rounded to whole pixels: an area of 290 gives 75.4 and so 75, one of 360 gives
    // 93.6 and so 94.
    EXPECT_EQ(session.mascot()->width(), static_cast<int>(std::round(0.26 * area)));
  }
}

TEST_F(HomePageTest, TheTimerKeepsItsWidthWhateverTheDigits) {
  // In many fonts a 1 is narrower than a 0. Equal widths mean that the timer does not shift while
  // it counts.
  EXPECT_EQ(SessionTimer::widthOf(QStringLiteral("11:11:11")),
            SessionTimer::widthOf(QStringLiteral("00:00:00")));
  EXPECT_EQ(SessionTimer::widthOf(QStringLiteral("17:48:09")),
            SessionTimer::widthOf(QStringLiteral("00:00:00")));
}

TEST_F(HomePageTest, ANewHotKeyChangesTheConnectButtonsKeyCapAtOnce) {
  reach(Reach::idle);
  const QString before = DesktopSettings::hotkeyLabel();
  EXPECT_EQ(button().options().shortcut, before);
  // No notification is emitted and no settle() follows, so the button has to update within this
  // call.
  DesktopSettings::setHotkey(QStringLiteral("ctrl+shift+k"));
  // Makes sure that the label really changed; otherwise the next check would pass with the old key
  // cap.
  EXPECT_NE(DesktopSettings::hotkeyLabel(), before);
  EXPECT_EQ(button().options().shortcut, DesktopSettings::hotkeyLabel());
}

}  // namespace
}  // namespace zelmor::testing

/*
 * Checks the state that the desktop pages share: session text, page titles, navigation, scope
 * lookup, tunnel status, traffic rates and exit info. Navigation and exit info are static state
 * with one notifier each, so their tests reset it before they attach a spy. The fixture tests
 * drive a controller against a scripted service and move time by hand. They call service() first,
 * then traffic(), which builds the sampler over that controller on its first call.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWidget>

#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// 3725 s is 1 * 3600 + 2 * 60 + 5, hence 01:02:05. Hours do not roll over into days, so 100 h
// keeps three digits, and a negative duration reads as zero.
TEST(FormatSession, WritesHoursMinutesAndSecondsWithoutCappingTheHours) {
  const std::vector<std::pair<std::chrono::seconds, QString>> cases = {
      {0s, QStringLiteral("00:00:00")},    {3725s, QStringLiteral("01:02:05")},
      {100h, QStringLiteral("100:00:00")}, {59s, QStringLiteral("00:00:59")},
      {-5s, QStringLiteral("00:00:00")},
  };
  for (const auto& [duration, text] : cases)
    EXPECT_EQ(formatSession(duration), text) << duration.count();
}

TEST(DesktopPage, TitlesAndIconsFollowTheNavigationOrder) {
  const QStringList titles = {L10n::desktopNavHome(),      L10n::desktopNavServers(),
                              L10n::desktopNavDashboard(), L10n::desktopNavExclusions(),
                              L10n::desktopNavSupport(),   L10n::desktopNavSettings()};
  // The index pairs each page with its title, so a page added to allDesktopPages needs an entry at
  // the same place in titles, or the list is read past its end.
  for (std::size_t i = 0; i < allDesktopPages.size(); ++i) {
    EXPECT_EQ(desktopPageTitle(allDesktopPages[i]), titles[static_cast<qsizetype>(i)]);
    EXPECT_FALSE(desktopPageIcon(allDesktopPages[i]).isEmpty());
  }
}

TEST(DesktopNav, GoShowsThePageOnceAndInspectedNotifiesOnChangesOnly) {
  // The page outlives a test, so it is reset before the spies attach; a signal from the reset
  // itself would spoil the counts.
  DesktopNav::resetForTesting();
  QSignalSpy pages(&DesktopNav::notifier(), &DesktopNav::pageChanged);
  QSignalSpy inspected(&DesktopNav::notifier(), &DesktopNav::inspectedChanged);
  EXPECT_EQ(DesktopNav::page(), DesktopPage::home);
  EXPECT_EQ(DesktopNav::go(DesktopPage::servers), DesktopPage::servers);
  DesktopNav::go(DesktopPage::servers);
  EXPECT_EQ(pages.count(), 1);
  // Three calls make two changes: none to Berlin, then Berlin to none. The repeated Berlin is
  // silent.
  DesktopNav::setInspected(QStringLiteral("Berlin"));
  DesktopNav::setInspected(QStringLiteral("Berlin"));
  DesktopNav::setInspected(std::nullopt);
  EXPECT_EQ(inspected.count(), 2);
  DesktopNav::resetForTesting();
}

class DesktopStateTest : public ConnectionFixture {
protected:
  // The sampler is built on the controller, so it is disposed and destroyed before the base class
  // tears down. The pointer is null in tests that never called traffic().
  void TearDown() override {
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    LiveExit::resetForTesting();
    ConnectionFixture::TearDown();
  }

  LiveTraffic& traffic() {
    if (!_traffic) _traffic = std::make_unique<LiveTraffic>(controller());
    return *_traffic;
  }

  // One sample: the next second of the sampler, with the pipe settled.
  void sample() { advance(LiveTraffic::sampleInterval); }

  std::unique_ptr<LiveTraffic> _traffic;
};

TEST_F(DesktopStateTest, TheScopeIsFoundFromAnyWidgetOfTheRootOverlaysIncluded) {
  service();
  QWidget root;
  auto* page = new QWidget(&root);
  auto* field = new QLineEdit(page);
  auto* overlay = new QLabel(&root);  // a dialog laid over the page
  const DesktopScope* scope = new DesktopScope(&root, controller(), nullptr, traffic());

  // The scope is given the root alone, yet the page, the field nested inside it and the overlay
  // beside it must all resolve to that same object.
  for (const QWidget* widget : std::vector<const QWidget*>{&root, page, field, overlay})
    EXPECT_EQ(&DesktopScope::of(widget), scope);
  EXPECT_EQ(&DesktopScope::of(field).controller(), &controller());
  EXPECT_EQ(&DesktopScope::of(overlay).traffic(), &traffic());

  // A separate top-level widget shares no tree with the root. find can report that as null, while
  // of returns a reference and cannot.
  QWidget elsewhere;
  EXPECT_EQ(DesktopScope::find(&elsewhere), nullptr);
}

TEST_F(DesktopStateTest, TheTunnelIsUpOnlyWhenConnectedAndIdleAndTheShownServerFollowsIt) {
  list({server("de-1", "Berlin", {"vless"}), server("nl-1", "Amsterdam", {"vless"})});
  service({Start::ok()});
  EXPECT_FALSE(tunnelUp(controller()));
  EXPECT_EQ(shownServer(controller()), controller().suggested());

  // With no tunnel up, the user's selection replaces the suggested server as the one shown.
  controller().select(byHost(QStringLiteral("nl-1")));
  EXPECT_EQ(host(shownServer(controller())), QStringLiteral("nl-1"));

  // The connection goes to de-1 while nl-1 is still selected, so the last check can tell the
  // active server from the selected one. After settle() the attempt is still running, and busy
  // does not count as up.
  TaskProbe<> run(controller().connect(byHost(QStringLiteral("de-1"))));
  settle();
  EXPECT_TRUE(controller().busy());
  EXPECT_FALSE(tunnelUp(controller()));
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  EXPECT_TRUE(tunnelUp(controller()));
  EXPECT_EQ(host(shownServer(controller())), host(controller().activeServer()));
}

TEST_F(DesktopStateTest, TrafficRatesStartAtZeroNeverGoBackwardsAndZeroOnceWhenDown) {
  // One scripted start for each of the two connectToEnd() calls below.
  service({Start::ok(), Start::ok()});
  traffic();
  QSignalSpy changes(&traffic(), &LiveTraffic::changed);
  sample();
  EXPECT_EQ(changes.count(), 0) << "nothing to zero while no tunnel was up";

  connectToEnd();
  // count adds to the service's totals. The first sample has no earlier total to subtract, so 5000
  // gives a rate of 0; the next total is 8000, and 8000 - 5000 gives 3000.
  _service->count(5000, 700);
  sample();
  EXPECT_EQ(traffic().down(), 0) << "the first sample of a session";
  EXPECT_EQ(traffic().up(), 0);
  _service->count(3000, 200);
  sample();
  EXPECT_EQ(traffic().down(), 3000);
  EXPECT_EQ(traffic().up(), 200);
  // The newest rate sits at the back. The entry before it is the first sample's 0, and the front
  // still holds the initial zero fill.
  EXPECT_EQ(traffic().downHistory().back(), 3000.0);
  EXPECT_EQ(traffic().upHistory()[LiveTraffic::historyLength - 2], 0.0);
  EXPECT_EQ(traffic().downHistory().front(), 0.0);

  // A new tunnel's counters start again from zero: a smaller total is no negative rate.
  connectToEnd();
  sample();
  EXPECT_EQ(traffic().down(), 0);
  EXPECT_EQ(traffic().up(), 0);
  // The sample just taken is the new baseline, so 100 more bytes read as a rate of 100.
  _service->count(100, 10);
  sample();
  EXPECT_EQ(traffic().down(), 100);

  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  // Signals from before this point are dropped. The first sample while down clears the rates and
  // emits; the second finds nothing left to clear.
  changes.clear();
  sample();
  sample();
  EXPECT_EQ(changes.count(), 1) << "zeroed once when down";
  EXPECT_EQ(traffic().down(), 0);
  // The whole history is wiped, not just shifted by a zero, otherwise the 100 from the last
  // session would still be in it.
  for (double rate : traffic().downHistory())
    EXPECT_EQ(rate, 0.0);
}

TEST_F(DesktopStateTest, ATrafficSampleThatFailsReadsZeroAndTheNextCountsAsAFirstSample) {
  service({Start::ok()});
  traffic();
  connectToEnd();
  _service->count(5000, 700);
  sample();
  _service->count(3000, 200);
  sample();
  ASSERT_EQ(traffic().down(), 3000);

  // The pipe gives (0, 0) for a failed request: rates of 0, and the totals fall to 0 with it.
  _service->failTraffic(true);
  sample();
  EXPECT_EQ(traffic().down(), 0);
  EXPECT_EQ(traffic().up(), 0);
  // Unlike a disconnect, a failed sample keeps the history: the 3000 moves back one place and a 0
  // follows it.
  EXPECT_EQ(traffic().downHistory().back(), 0.0);
  EXPECT_EQ(traffic().downHistory()[LiveTraffic::historyLength - 2], 3000.0);
  _service->failTraffic(false);
  // The counts add up to 8400 by now, which a plain difference from 0 would show as a spike. The
  // sample after it has a baseline again: 8800 - 8400 = 400.
  _service->count(400, 40);
  sample();
  EXPECT_EQ(traffic().down(), 0) << "a first sample again, never the whole total as one second's rate";
  EXPECT_EQ(traffic().up(), 0);
  _service->count(400, 40);
  sample();
  EXPECT_EQ(traffic().down(), 400);
  EXPECT_EQ(traffic().up(), 40);
}

TEST_F(DesktopStateTest, TheSessionRunsFromTheConnectedSinceTimeWhileUp) {
  service({Start::ok()});
  EXPECT_EQ(traffic().session(), 0s);
  connectToEnd();
  // Exactly 90 s shows that the session is counted from the moment of connection, not from when
  // the attempt began.
  advance(90s);
  EXPECT_EQ(traffic().session(), 90s);
}

TEST(LiveExit, NotifiesWhenSetAndWhenClearedButNotForARepeatedNone) {
  LiveExit::resetForTesting();
  QSignalSpy changes(&LiveExit::notifier(), &LiveExit::changed);
  // The reset already left no info, so setting none again is no change. Setting the address and
  // then clearing it make the two signals counted at the end.
  LiveExit::setInfo(std::nullopt);
  EXPECT_EQ(changes.count(), 0);
  LiveExit::setInfo(ConnectionInfo{QStringLiteral("203.0.113.7"), {}, {}, {}, {}, {}, {}});
  ASSERT_TRUE(LiveExit::info());
  EXPECT_EQ(LiveExit::info()->ip, QStringLiteral("203.0.113.7"));
  LiveExit::setInfo(std::nullopt);
  EXPECT_EQ(changes.count(), 2);
}

}  // namespace
}  // namespace zelmor::testing

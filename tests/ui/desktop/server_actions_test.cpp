/*
 * Checks the helpers behind the server controls: ping lookup, the current choice, choosing a city
 * or the fastest server, the shown address, the mode label and the favourite star. The fixture
 * lists three servers and scripts how their hosts answer, so latencies and tunnel starts are fixed
 * by each test. Helpers that run as coroutines are held in a TaskProbe and driven by runUntil;
 * their effects are then read from the preferences, the controller and the connection log. The
 * shortlist, choice, exit and home address are static state, so they are reset around each test.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "core/config/region.h"
#include "core/servers/latency_probe.h"
#include "core/servers/server_shortlist.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/favorite_star.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/server_actions.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class ServerActionsTest : public ConnectionFixture {
protected:
  // The base fixture comes first, then each static store is reset before it is loaded, so that
  // nothing chosen by an earlier test is carried into this one.
  void SetUp() override {
    ConnectionFixture::SetUp();
    LiveExit::resetForTesting();
    ServerShortlist::resetForTesting();
    ServerShortlist::load();
    ServerChoice::resetForTesting();
    ServerChoice::load();
    list({server("de-1", "Berlin", {"vless"}), server("nl-1", "Amsterdam", {"vless"}),
          server("fr-1", "Paris", {"vless"})});
  }

  // The exit and the home address are static and would outlive the test, so both are cleared
  // before the base fixture is taken down.
  void TearDown() override {
    LiveExit::resetForTesting();
    Region::setHomeInfo(std::nullopt);
    ConnectionFixture::TearDown();
  }

  // Measures every listed server: de-1 at 40 ms, nl-1 at 25 ms, fr-1 refusing.
  void measure() {
    _tcp->script(QStringLiteral("de-1"), {FakeTcpConnector::connectsAfter(40ms)});
    _tcp->script(QStringLiteral("nl-1"), {FakeTcpConnector::connectsAfter(25ms)});
    _tcp->script(QStringLiteral("fr-1"), {FakeTcpConnector::refusedAfter()});
    // The probe is a coroutine, so events have to run until it is done. A failed assertion here
    // leaves this helper but not the calling test.
    TaskProbe<> probe(LatencyProbe::measure(ServerCatalog::servers()));
    ASSERT_TRUE(runUntil([&] { return probe.done(); }));
  }

  // Fills in the address and leaves the other fields empty, which is enough where the shown IP is
  // the thing compared.
  static ConnectionInfo info(const char* ip) {
    return ConnectionInfo{QString::fromLatin1(ip), {}, {}, {}, {}, {}, {}};
  }
};

TEST_F(ServerActionsTest, PingOfGivesTheMeasuredLatencyAndNoneForRefusedOrUnmeasuredHosts) {
  EXPECT_FALSE(pingOf(*byHost(QStringLiteral("de-1"))));
  measure();
  EXPECT_EQ(pingOf(*byHost(QStringLiteral("de-1"))), 40ms);
  EXPECT_EQ(pingOf(*byHost(QStringLiteral("nl-1"))), 25ms);
  EXPECT_FALSE(pingOf(*byHost(QStringLiteral("fr-1"))));
  // A refused host has no ping yet counts as measured, so an empty pingOf alone cannot tell a
  // refusal from a host that was not probed.
  EXPECT_TRUE(LatencyProbe::isMeasured(*byHost(QStringLiteral("fr-1"))));

  const ServerPicks picks = picksFor(controller());
  EXPECT_EQ(picks.servers.size(), 3u);
  // nl-1 wins with 25 ms against 40 ms for de-1; fr-1 has no latency to compare.
  EXPECT_EQ(host(picks.fastestPick()), QStringLiteral("nl-1"));
  EXPECT_FALSE(picks.heldLocation);
}

TEST_F(ServerActionsTest, TheCurrentChoiceIsForTheSelectedExitBeforeTheServerInUseAndTheSuggestedOne) {
  service({Start::ok()});
  // The preference is written directly and then loaded, which sets the kind of choice without
  // selecting a server or connecting.
  Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("city"));
  ServerChoice::load();
  const ServerPtr suggested = controller().suggested();
  // The suggestion may be null, and then the choice must have no location either.
  EXPECT_EQ(currentChoice(controller()).location(),
            suggested ? std::optional<QString>(suggested->location) : std::nullopt);

  connectToEnd(byHost(QStringLiteral("fr-1")));
  EXPECT_EQ(currentChoice(controller()).location(), QStringLiteral("Paris")) << "the server in use";

  // Selecting does not connect: fr-1 is still the server in use, so the two candidates differ and
  // their order shows.
  controller().select(byHost(QStringLiteral("nl-1")));
  EXPECT_EQ(currentChoice(controller()).location(), QStringLiteral("Amsterdam")) << "the selected exit first";

  // With the fastest choice stored, the selected nl-1 no longer decides the result.
  ServerChoice::store(FastestChoice{});
  EXPECT_TRUE(currentChoice(controller()).isFastest());
}

TEST_F(ServerActionsTest, ChooseCityStoresTheCityThenSelectsRecordsAndConnects) {
  service({Start::ok()});
  TaskProbe<> choose(chooseCity(controller(), byHost(QStringLiteral("nl-1"))));
  ASSERT_TRUE(runUntil([&] { return choose.done(); }));
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("city"));
  EXPECT_EQ(host(controller().selected()), QStringLiteral("nl-1"));
  EXPECT_EQ(ServerShortlist::recents().value(0), QStringLiteral("Amsterdam"));
  // Exactly one run with the button as its source: storing and selecting the city must not start
  // another.
  EXPECT_TRUE(connectLines().filter(QStringLiteral("▶ RUN source=button")).size() == 1);
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("nl-1"));
}

TEST_F(ServerActionsTest, ChooseFastestChangesNothingWithoutAMeasuredServerElseHoldsAndConnectsToIt) {
  service({Start::ok()});
  Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("city"));
  ServerChoice::load();
  // No server has a latency yet. The stored city choice is there so that a wrong write of
  // "fastest" would show.
  TaskProbe<> nothing(chooseFastest(controller()));
  ASSERT_TRUE(runUntil([&] { return nothing.done(); }));
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("city"));
  EXPECT_FALSE(controller().selected());
  EXPECT_TRUE(connectLines().filter(QStringLiteral("▶ RUN")).isEmpty());

  measure();
  TaskProbe<> fastest(chooseFastest(controller()));
  ASSERT_TRUE(runUntil([&] { return fastest.done(); }));
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("fastest"));
  // The held server is kept by its location, not by its hostname.
  EXPECT_EQ(ServerChoice::heldFastest(), QStringLiteral("Amsterdam"));
  EXPECT_EQ(host(controller().selected()), QStringLiteral("nl-1"));
  EXPECT_EQ(connectLines().filter(QStringLiteral("▶ RUN source=button")).size(), 1);
}

TEST_F(ServerActionsTest, TheShownAddressIsTheExitWhileUpAndTheHomeAddressOtherwise) {
  service({Start::ok()});
  EXPECT_EQ(homeExitIp(controller()), QStringLiteral("—")) << "no sync yet";
  Region::setHomeInfo(info("198.51.100.4"));
  EXPECT_EQ(homeExitIp(controller()), QStringLiteral("198.51.100.4"));

  connectToEnd();
  // The home address is known here but must not stand in for the exit while the tunnel is up.
  EXPECT_EQ(homeExitIp(controller()), QStringLiteral("…")) << "up, before the exit lookup answered";
  LiveExit::setInfo(info("203.0.113.9"));
  EXPECT_EQ(homeExitIp(controller()), QStringLiteral("203.0.113.9"));

  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  EXPECT_EQ(homeExitIp(controller()), QStringLiteral("198.51.100.4"))
      << "a stale exit is not shown once down";
}

TEST_F(ServerActionsTest, TheModeLabelNamesTheTransportAndProtocolInUseElseTheMode) {
  service({Start::ok()});
  EXPECT_EQ(sessionModeLabel(controller()), connection_mode::title(controller().mode()));
  connectToEnd();
  ASSERT_TRUE(controller().activeTransport());
  // The servers offer vless alone, so the transport in use is known and the label can be spelled
  // out.
  EXPECT_EQ(*controller().activeTransport(), Transport::vless);
  EXPECT_EQ(sessionModeLabel(controller()),
            transportLabel(Transport::vless) + QStringLiteral(" (VLESS Reality)"));
}

TEST_F(ServerActionsTest, TheStarTogglesTheFavouriteAndKeepsTheClickFromItsRow) {
  // Qt passes a mouse event that a child ignores on to its parent, so this count stays at zero as
  // long as the star accepts the release.
  struct Row : QWidget {
    int clicks = 0;
    void mouseReleaseEvent(QMouseEvent*) override { ++clicks; }
  } row;
  // The row owns the star as its parent and deletes it when it leaves the scope.
  auto* star = new FavoriteStar(byHost(QStringLiteral("de-1")), &row);
  EXPECT_EQ(star->size(), QSize(18, 18));
  EXPECT_FALSE(star->isOn());
  EXPECT_EQ(star->toolTip(), L10n::serversFavorite());
  QSignalSpy toggled(star, &FavoriteStar::toggled);

  QTest::mouseClick(star, Qt::LeftButton);
  EXPECT_TRUE(ServerShortlist::isFavorite(*byHost(QStringLiteral("de-1"))));
  EXPECT_TRUE(star->isOn());
  EXPECT_EQ(star->toolTip(), L10n::serversUnfavorite());
  ASSERT_EQ(toggled.count(), 1);
  // The signal carries the new state, true for a server just made a favourite.
  EXPECT_TRUE(toggled.at(0).at(0).toBool());
  EXPECT_EQ(row.clicks, 0) << "the row is not activated";

  QTest::mouseClick(star, Qt::LeftButton);
  EXPECT_FALSE(ServerShortlist::isFavorite(*byHost(QStringLiteral("de-1"))));
}

}  // namespace
}  // namespace zelmor::testing

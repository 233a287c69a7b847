/*
 * Checks the short server list of the home page, from the rows that quickServers() works out to
 * the clicks on them. The list depends on the selected server, the stored choice, the favourites
 * and recents, and the measured pings, so tests set the ones they need before they read the rows.
 * Seven servers in six cities with distinct pings make the result predictable: nl-1 is the
 * fastest, and Berlin has two servers that must merge into one row. Values written straight to the
 * preferences are followed by a load() of the class that keeps them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "tests/ui/desktop/home/home_fixture.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/favorite_star.h"
#include "ui/desktop/home/quick_server_row.h"
#include "ui/desktop/home/quick_servers.h"
#include "ui/desktop/home/server_panel.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/server_actions.h"
#include "ui/widgets/country_name.h"
#include "ui/widgets/latency.h"
#include "ui/widgets/server_flag.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class QuickServersTest : public HomeFixture {
protected:
  void SetUp() override {
    HomeFixture::SetUp();
    sevenServers();
  }

  // The order matters, because city rows follow it and not the pings. Berlin comes twice, so a
  // list that fails to merge a city would show de-2.
  void sevenServers() {
    list({server("de-1", "Berlin", {"vless"}, "DE"), server("de-2", "Berlin", {"vless"}, "DE"),
          server("nl-1", "Amsterdam", {"vless"}, "NL"), server("fr-1", "Paris", {"vless"}, "FR"),
          server("gb-1", "London", {"vless"}, "GB"), server("us-1", "New York", {"vless"}, "US"),
          server("es-1", "Madrid", {"vless"}, "ES")});
  }

  // Gives nl-1 the lowest ping, 25 ms, and de-1 a lower one than de-2. It returns once the probes
  // are done in virtual time.
  void measureAll() {
    measure({{QStringLiteral("de-1"), 40ms},
             {QStringLiteral("de-2"), 45ms},
             {QStringLiteral("nl-1"), 25ms},
             {QStringLiteral("fr-1"), 60ms},
             {QStringLiteral("gb-1"), 120ms},
             {QStringLiteral("us-1"), 200ms},
             {QStringLiteral("es-1"), 80ms}});
  }

  // Takes city names. Both lists are written each time, so leaving out the recents clears them.
  static void favourites(const QStringList& favorites, const QStringList& recents = {}) {
    Preferences::setTextList(QStringLiteral("servers.favorites"), favorites);
    Preferences::setTextList(QStringLiteral("servers.recents"), recents);
    ServerShortlist::load();
  }

  static QStringList describe(const std::vector<QuickRow>& rows) {
    // Indexed by the value of QuickKind, so the names must keep the order of that enum, and a new
    // kind needs its name at the matching place.
    static const char* const kinds[] = {"selected", "fastest", "favorite", "recent", "city"};
    QStringList lines;
    for (const QuickRow& row : rows)
      lines << row.server->hostname + u':' + QLatin1String(kinds[static_cast<int>(row.kind)]);
    return lines;
  }

  // Needs the kind as well as the host, since one server can stand in the list twice, as nl-1 does
  // when it is both the fastest pick and a city. Returns null when there is no such row.
  QuickServerRow* rowOf(const QString& host, QuickKind kind) {
    for (QuickServerRow* row : page().servers()->rows())
      if (row->row().server->hostname == host && row->row().kind == kind) return row;
    return nullptr;
  }
};

// Works on the rows as data and builds no page. The order under test is selected, fastest,
// favourites, recents, cities, cut off at six rows.
TEST_F(QuickServersTest, TheListHoldsTheShownServerTheFastestPickTheShortlistThenCitiesSixAtMost) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<const char*> rows;
  };
  const std::vector<Case> cases = {
      {"no servers and none in use, selected or suggested", [this] { list({}); }, {}},
      {"a city choice: the fastest row repeats a city the list shows again",
       [this] {
         // The selected and the fastest row leave room for four cities. Paris is left out as the
         // selected city, Amsterdam comes again after its fastest row, and Madrid no longer fits.
         controller().select(byHost(QStringLiteral("fr-1")));
         measureAll();
       },
       {"fr-1:selected", "nl-1:fastest", "de-1:city", "nl-1:city", "gb-1:city", "us-1:city"}},
      {"the fastest row even when it is the selected server",
       [this] {
         // Here Amsterdam is the selected city, so it gets no city row, and Paris takes the place.
         controller().select(byHost(QStringLiteral("nl-1")));
         measureAll();
       },
       {"nl-1:selected", "nl-1:fastest", "de-1:city", "fr-1:city", "gb-1:city", "us-1:city"}},
      {"a fastest choice lists no fastest row",
       [this] {
         // Without a fastest row one more city fits, and Madrid comes in as the sixth row.
         ServerChoice::store(FastestChoice{});
         controller().select(byHost(QStringLiteral("nl-1")));
         measureAll();
       },
       {"nl-1:selected", "de-1:city", "fr-1:city", "gb-1:city", "us-1:city", "es-1:city"}},
      {"a favourite city of two servers once; five favourites leave room for four",
       [this] {
         // Selected and fastest take two of the six places, so New York, the fifth favourite,
         // drops out and no plain city row is left. Berlin shows once, through de-1.
         favourites({QStringLiteral("Berlin"), QStringLiteral("Amsterdam"), QStringLiteral("Paris"),
                     QStringLiteral("London"), QStringLiteral("New York")});
         controller().select(byHost(QStringLiteral("es-1")));
         measureAll();
       },
       {"es-1:selected", "nl-1:fastest", "de-1:favorite", "nl-1:favorite", "fr-1:favorite", "gb-1:favorite"}},
      {"a favourite that is the selected city only as the selected row; no pings, no fastest row",
       [this] {
         // Nothing is measured in this case, so there is no ping to choose a fastest server by.
         // The recent city comes before the plain ones.
         favourites({QStringLiteral("Amsterdam")}, {QStringLiteral("Paris")});
         controller().select(byHost(QStringLiteral("nl-1")));
       },
       {"nl-1:selected", "fr-1:recent", "de-1:city", "gb-1:city", "us-1:city", "es-1:city"}},
  };
  // The cases share one fixture, so each round first restores the servers, pings, choice,
  // shortlist and selection that the round before may have changed.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    sevenServers();
    LatencyProbe::resetForTesting();
    // Handed over again after the reset, so that the measuring in this round goes to the fake
    // connector.
    LatencyProbe::setConnectorForTesting(_tcp);
    // Undoes the fastest choice that one of the cases stores, which would otherwise hide the
    // fastest row in the cases after it.
    Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("city"));
    ServerChoice::load();
    favourites({});
    controller().select(nullptr);
    test.setUp();
    QStringList expected;
    for (const char* row : test.rows)
      expected << QLatin1String(row);
    // Compared as single strings, so that a failure prints both lists in readable form.
    EXPECT_EQ(describe(quickServers(controller())).join(u' ').toStdString(),
              expected.join(u' ').toStdString());
  }
}

TEST_F(QuickServersTest, WithNoServersThePanelShowsOnlyItsHeading) {
  list({});
  EXPECT_TRUE(page().servers()->rows().empty());
  // The whole list of texts is compared, so any leftover row or caption would fail the test.
  EXPECT_EQ(
      shownTexts(*page().servers()),
      (QStringList{L10n::desktopHomeServer(), L10n::desktopHomeAllServers(), L10n::desktopHomeAllServers()}));
}

TEST_F(QuickServersTest, TheSelectedRowOfAFastestChoiceLooksLikeTheFastestPickWithTheCheck) {
  service({Start::ok()});
  // Measured before the choice, so that nl-1 is the pick.
  measureAll();
  TaskProbe<> choose(chooseFastest(controller()));
  ASSERT_TRUE(runUntil([&] { return choose.done(); }));
  ASSERT_TRUE(tunnelUp(controller()));
  QuickServerRow* first = page().servers()->rows().front();
  EXPECT_EQ(first->row().kind, QuickKind::selected);
  EXPECT_EQ(first->title(), L10n::serversModeFastest());
  EXPECT_EQ(first->caption(),
            byHost(QStringLiteral("nl-1"))->cityName() + QStringLiteral(" · ") + L10n::desktopHomeSelected());
  EXPECT_EQ(first->findChild<ServerFlag*>(), nullptr) << "the lightning badge, not a flag";
  EXPECT_TRUE(first->showsCheck());
  EXPECT_EQ(first->star(), nullptr);
  EXPECT_TRUE(first->tile()->isSelected());
  // The selected row already stands for the fastest pick, so a second row for it would be a
  // repeat.
  for (QuickServerRow* row : page().servers()->rows())
    EXPECT_NE(row->row().kind, QuickKind::fastest);
}

TEST_F(QuickServersTest, CaptionsSayWhatEachRowIs) {
  // Together with the selection and the pings this gives a row of every kind: London selected,
  // Amsterdam fastest, Berlin favourite, Paris recent, and Amsterdam once more as a city.
  favourites({QStringLiteral("Berlin")}, {QStringLiteral("Paris")});
  controller().select(byHost(QStringLiteral("gb-1")));
  measureAll();
  const auto country = [this](const char* host) { return countryName(byHost(QLatin1String(host))->country); };
  const QString dot = QStringLiteral(" · ");
  struct Case {
    const char* host;
    QuickKind kind;
    QString title;
    QString caption;
  };
  const std::vector<Case> cases = {
      {"gb-1", QuickKind::selected, byHost(QStringLiteral("gb-1"))->cityName(),
       country("gb-1") + dot + L10n::desktopHomeSelected()},
      {"nl-1", QuickKind::fastest, L10n::serversModeFastest(),
       byHost(QStringLiteral("nl-1"))->cityName() + dot + L10n::desktopHomeRoomy()},
      {"de-1", QuickKind::favorite, byHost(QStringLiteral("de-1"))->cityName(),
       country("de-1") + dot + AppLanguage::locale().toLower(L10n::desktopHomeFavorite())},
      {"fr-1", QuickKind::recent, byHost(QStringLiteral("fr-1"))->cityName(),
       country("fr-1") + dot + L10n::desktopHomeRecent()},
      {"nl-1", QuickKind::city, byHost(QStringLiteral("nl-1"))->cityName(), country("nl-1")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.host);
    QuickServerRow* row = rowOf(QLatin1String(test.host), test.kind);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title(), test.title);
    EXPECT_EQ(row->caption(), test.caption);
    EXPECT_EQ(row->showsCheck(), test.kind == QuickKind::selected);
    // Only favourite, recent and city rows carry a star; the selected and the fastest row have
    // none.
    EXPECT_EQ(row->star() != nullptr, test.kind != QuickKind::selected && test.kind != QuickKind::fastest);
    EXPECT_EQ(row->height(), QuickServerRow::rowHeight);
  }
  // The city row of nl-1 ends with the 25 ms that measureAll() gave it.
  EXPECT_EQ(rowOf(QStringLiteral("nl-1"), QuickKind::city)->trailingText(), Latency::ms(25).label());
}

TEST_F(QuickServersTest, TheSelectedRowConnectsWithItsDefaultsOnlyWhileNothingRunsOrIsUp) {
  // The first start hangs, which keeps the controller busy for the second click; the other one
  // serves the click after the disconnect.
  service({Start::staysConnecting(), Start::ok()});
  controller().select(byHost(QStringLiteral("fr-1")));
  QuickServerRow* selected = page().servers()->rows().front();
  ASSERT_EQ(selected->row().kind, QuickKind::selected);

  QTest::mouseClick(selected->tile(), Qt::LeftButton);
  settle();
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 1);
  ASSERT_TRUE(controller().busy());
  // The row is taken from the list again for each click, so the test does not depend on the first
  // row object outliving the changes of state.
  QTest::mouseClick(page().servers()->rows().front()->tile(), Qt::LeftButton);
  settle();
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 1) << "nothing while a run is busy";
  // Ends the hanging run, as a further click has an effect only when the controller is idle.
  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));

  QTest::mouseClick(page().servers()->rows().front()->tile(), Qt::LeftButton);
  finish();
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 2);
  ASSERT_TRUE(tunnelUp(controller()));
  // Reads the line of the first run. value(0) gives an empty string when there is none, so the
  // check fails instead of reading past the end.
  EXPECT_TRUE(connectLines()
                  .filter(QStringLiteral("▶ RUN source=button"))
                  .value(0)
                  .contains(QStringLiteral(" pick=fr-1 ")))
      << "no server of its own: the run takes the selected exit";

  QTest::mouseClick(page().servers()->rows().front()->tile(), Qt::LeftButton);
  settle();
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 2) << "nothing while the tunnel is up";
}

TEST_F(QuickServersTest, TheFastestRowStoresHoldsAndPicksACityRowStoresAndPicks) {
  service({Start::ok(), Start::ok()});
  // With a city choice stored, the list has the separate fastest row that is clicked next.
  Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("city"));
  ServerChoice::load();
  controller().select(byHost(QStringLiteral("fr-1")));
  measureAll();

  QTest::mouseClick(rowOf(QStringLiteral("nl-1"), QuickKind::fastest)->tile(), Qt::LeftButton);
  finish();
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("fastest"));
  // The held pick is kept as a city name and not as a host.
  EXPECT_EQ(ServerChoice::heldFastest(), QStringLiteral("Amsterdam"));
  EXPECT_EQ(host(controller().selected()), QStringLiteral("nl-1"));
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("nl-1"));
  EXPECT_EQ(page().servers()->rows().front()->title(), L10n::serversModeFastest()) << "refreshed in place";

  // Takes the tunnel down so that the city row, like the fastest one before it, is clicked with
  // nothing running.
  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  QTest::mouseClick(rowOf(QStringLiteral("gb-1"), QuickKind::city)->tile(), Qt::LeftButton);
  finish();
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("city"));
  EXPECT_EQ(host(controller().selected()), QStringLiteral("gb-1"));
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("gb-1"));
  // The city that was just connected to comes first among the recents.
  EXPECT_EQ(ServerShortlist::recents().value(0), QStringLiteral("London"));
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 2);
}

TEST_F(QuickServersTest, AStarTogglesTheFavouriteWithoutActivatingItsRow) {
  // A start is at hand, so a click that leaked through to the row could really run and would show
  // in the log.
  service({Start::ok()});
  controller().select(byHost(QStringLiteral("de-1")));
  QuickServerRow* paris = rowOf(QStringLiteral("fr-1"), QuickKind::city);
  ASSERT_NE(paris, nullptr);
  ASSERT_NE(paris->star(), nullptr);
  QTest::mouseClick(paris->star(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(ServerShortlist::isFavorite(*byHost(QStringLiteral("fr-1"))));
  EXPECT_TRUE(connectLines().filter(QStringLiteral("▶ RUN")).isEmpty()) << "the row was not activated";
  // Looked up again because the star changes the kind: Paris moves from the city rows to the
  // favourites.
  EXPECT_NE(rowOf(QStringLiteral("fr-1"), QuickKind::favorite), nullptr) << "the list follows the star";
}

TEST_F(QuickServersTest, HoverShowsTheConnectHintOnOtherRowsButThePingOnTheSelectedOne) {
  controller().select(byHost(QStringLiteral("de-1")));
  // The pings are needed before the checks, since the selected row must go on showing its 40 ms
  // under the pointer.
  measureAll();
  QuickServerRow* selected = rowOf(QStringLiteral("de-1"), QuickKind::selected);
  QuickServerRow* city = rowOf(QStringLiteral("fr-1"), QuickKind::city);
  // hover() sends an enter event and no leave event, so both rows count as hovered at the same
  // time.
  hover(selected->tile());
  hover(city->tile());
  EXPECT_FALSE(selected->showsConnectHint());
  EXPECT_EQ(selected->trailingText(), Latency::ms(40).label());
  EXPECT_TRUE(city->showsConnectHint());
  EXPECT_EQ(city->trailingText(), L10n::serversConnect());
  EXPECT_TRUE(shownTexts(*city).contains(QStringLiteral("Enter"))) << "the key cap";

  // A notification refreshes in place: the hover stays.
  emit controller().changed();
  EXPECT_TRUE(city->showsConnectHint());
  // The same row object is still in the list. A rebuilt row would have lost its hover, as no new
  // enter event is sent.
  EXPECT_EQ(rowOf(QStringLiteral("fr-1"), QuickKind::city), city);
}

TEST_F(QuickServersTest, CompactRowsNeverShowTheHintTheCheckOrTheStar) {
  controller().select(byHost(QStringLiteral("de-1")));
  measureAll();
  // The list has selected, fastest and city rows here. At full size the selected row would show
  // the check, a city row the star, and a hovered city row the hint, so each of the three has a
  // row that could break the rule.
  for (const QuickRow& row : quickServers(controller())) {
    QuickServerRow compact(row, controller(), true);
    hover(compact.tile());
    EXPECT_FALSE(compact.showsConnectHint());
    EXPECT_FALSE(compact.showsCheck());
    EXPECT_EQ(compact.star(), nullptr);
    EXPECT_EQ(compact.findChild<FavoriteStar*>(), nullptr);
    // The row is never shown or laid out, so its height is read from the size hint.
    EXPECT_EQ(compact.sizeHint().height(), QuickServerRow::compactHeight);
  }
}

TEST_F(QuickServersTest, AllServersLeadsToTheServersPage) {
  QTest::mouseClick(page().servers()->allServers(), Qt::LeftButton);
  // The fixture resets DesktopNav before each test, so this page can only come from the click.
  EXPECT_EQ(DesktopNav::page(), DesktopPage::servers);
}

}  // namespace
}  // namespace zelmor::testing

/*
 * Tests the servers page from its row logic up to its mouse and keyboard handling. A test lists a
 * catalogue, scripts pings or tunnel starts where it needs them, and then either calls server_rows
 * directly or acts on the page, which is built on its first use. Results are read from the
 * widgets, the controller, the stored favourites and the count of run lines in the connection log.
 * Since navigation, favourites and latencies are shared static state, what a test sets before the
 * first page() call shapes the first build. Widgets are looked up again after a rebuild.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "core/servers/latency_probe.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "tests/ui/desktop/servers/servers_page_fixture.h"
#include "ui/desktop/favorite_star.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/servers/filter_chip.h"
#include "ui/desktop/servers/popup_menu.h"
#include "ui/desktop/servers/server_details.h"
#include "ui/desktop/servers/server_rows.h"
#include "ui/desktop/servers/server_stat.h"
#include "ui/desktop/servers/server_table_row.h"
#include "ui/desktop/servers/sort_button.h"
#include "ui/widgets/country_name.h"
#include "ui/widgets/server_load_looks.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// Takes the description by value and returns the changed copy. A server not passed through here
// has no load at all, which is different from a load of zero.
nlohmann::ordered_json withLoad(nlohmann::ordered_json server, int load) {
  server["load"] = load;
  return server;
}

QStringList texts(std::initializer_list<const char*> list) {
  QStringList texts;
  for (const char* text : list)
    texts.append(QString::fromUtf8(text));
  return texts;
}

// Dereferences each entry, so the list must hold no null server. Keeps the order, which is what
// the tests compare.
QStringList hosts(const std::vector<ServerPtr>& servers) {
  QStringList list;
  for (const ServerPtr& server : servers)
    list.append(server->hostname);
  return list;
}

// The same for the rows on screen, so that the widgets and the row logic can be checked against
// equal lists.
QStringList hosts(const QList<ServerTableRow*>& rows) {
  QStringList list;
  for (const ServerTableRow* row : rows)
    list.append(row->server()->hostname);
  return list;
}

// The catalogue and the pings are not part of the set-up, because some tests need an empty list or
// unmeasured servers.
class ServersPageTest : public ServersPageFixture {
protected:
  // Five servers over the regions: Berlin and Frankfurt (Europe by code and by hub), New York
  // (Americas), Sydney (Asia-Pacific) and Nairobi (no region but "all").
  void catalogue() {
    // us-1 and au-1 share a load of 20 to show how ties are ordered, and ke-1 has no load. The
    // code "ZZ" puts xx-1 in no region, so it counts as European through its city.
    list({withLoad(server("de-1", "Berlin", {"vless", "hysteria2"}), 70),
          withLoad(server("us-1", "New York", {"vless"}, "US"), 20),
          server("ke-1", "Nairobi", {"hysteria2"}, "KE"),
          withLoad(server("au-1", "Sydney", {"vless", "awg", "hysteria2"}, "AU"), 20),
          withLoad(server("xx-1", "Frankfurt", {"vless"}, "ZZ"), 95)});
  }

  // de-1 at 80 ms, us-1 at 30 ms, au-1 at 30 ms; the others refuse.
  void measure() {
    // us-1 and au-1 get equal pings on purpose: their order then has to come from the catalogue.
    _tcp->script(QStringLiteral("de-1"), {FakeTcpConnector::connectsAfter(80ms)});
    _tcp->script(QStringLiteral("us-1"), {FakeTcpConnector::connectsAfter(30ms)});
    _tcp->script(QStringLiteral("au-1"), {FakeTcpConnector::connectsAfter(30ms)});
    TaskProbe<> probe(LatencyProbe::measure(ServerCatalog::servers()));
    ASSERT_TRUE(runUntil([&] { return probe.done(); }));
  }

  // Sends the key where a user's would go, to the focused widget, and falls back to the page when
  // nothing has the focus. Pending work is settled before the caller looks at the result.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &page();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    settle();
  }

  // Searches the rows now shown, so a server left out by the filter gives null. Callers use the
  // result unchecked and must ask for shown servers.
  ServerTableRow* rowOf(const QString& hostname) {
    for (ServerTableRow* row : page().tableRows())
      if (row->server()->hostname == hostname) return row;
    return nullptr;
  }

  // The filter's enum value is the index of its chip, so the chips must stay in enum order. An
  // index past the end would give a null chip.
  int chipCount(ServerFilter filter) {
    const QList<FilterChip*> chips = page().chips();
    return chips.value(static_cast<qsizetype>(filter))->count();
  }

  // Counts the log lines that contain the needle. By default that is a run from whatever source,
  // which lets a test prove that nothing was started.
  int runs(const QString& needle = QStringLiteral("▶ RUN")) { return connectLines().filter(needle).size(); }
};

TEST_F(ServersPageTest, FiltersAdmitAndCountByFavouriteAndRegionOverTheCatalogue) {
  catalogue();
  ServerShortlist::toggleFavorite(*byHost(QStringLiteral("au-1")));
  ServerShortlist::toggleFavorite(*byHost(QStringLiteral("ke-1")));
  struct Case {
    ServerFilter filter;
    int count;
    QStringList rows;  // by load: equal loads stay in catalogue order
  };
  // By load the order is 20, 20, 70, 95 and then ke-1 without one. The three regions hold 2 + 1 +
  // 1 = 4 of the five servers, since ke-1 belongs to none of them.
  const std::vector<Case> cases = {
      {ServerFilter::all, 5, texts({"us-1", "au-1", "de-1", "xx-1", "ke-1"})},
      {ServerFilter::favorites, 2, texts({"au-1", "ke-1"})},
      {ServerFilter::europe, 2, texts({"de-1", "xx-1"})},
      {ServerFilter::americas, 1, texts({"us-1"})},
      {ServerFilter::asiaPacific, 1, texts({"au-1"})},
  };
  // The row logic is checked first without a page, so a failure there is told apart from one in
  // the widgets.
  for (const Case& c : cases) {
    EXPECT_EQ(server_rows::count(c.filter), c.count) << c.count;
    EXPECT_EQ(hosts(server_rows::rows(c.filter, ServerSort::load)), c.rows) << c.count;
  }

  page().setSort(ServerSort::load);
  for (const Case& c : cases)
    EXPECT_EQ(chipCount(c.filter), c.count);
  page().setFilter(ServerFilter::europe);
  EXPECT_EQ(hosts(page().tableRows()), texts({"de-1", "xx-1"}));
  // Chip 2 is Europe, after all and favorites.
  EXPECT_TRUE(page().chips().value(2)->isSelected());
}

TEST_F(ServersPageTest, AnEmptyCatalogueCountsZeroEverywhereAndHidesTheDetails) {
  list({});
  for (const ServerFilter filter : allServerFilters)
    EXPECT_EQ(chipCount(filter), 0);
  EXPECT_TRUE(page().tableRows().isEmpty());
  // With no server there is nothing to inspect, so the details are null and must not be used
  // unchecked.
  EXPECT_EQ(page().details(), nullptr);
}

TEST_F(ServersPageTest, PingOrderPutsUnmeasuredLastAndLoadOrderTreatsNoLoadAsFull) {
  catalogue();
  EXPECT_EQ(hosts(server_rows::rows(ServerFilter::all, ServerSort::ping)),
            texts({"de-1", "us-1", "ke-1", "au-1", "xx-1"}))
      << "nothing measured: catalogue order";
  measure();
  // The order is 30, 30 and 80 ms, then ke-1 and xx-1. A refused server has no ping and sorts like
  // an unmeasured one, in catalogue order.
  EXPECT_EQ(hosts(server_rows::rows(ServerFilter::all, ServerSort::ping)),
            texts({"us-1", "au-1", "de-1", "ke-1", "xx-1"}));
  // ke-1 has no load: after xx-1's 95, as 100 would be.
  EXPECT_EQ(hosts(server_rows::rows(ServerFilter::all, ServerSort::load)),
            texts({"us-1", "au-1", "de-1", "xx-1", "ke-1"}));

  // The page is first built here, after the measurement, and no order was set: ping is the one it
  // starts with.
  EXPECT_EQ(hosts(page().tableRows()), texts({"us-1", "au-1", "de-1", "ke-1", "xx-1"}));
  EXPECT_EQ(page().sortButton()->text(), L10n::desktopServersByPing());
}

TEST_F(ServersPageTest, TheSortMenuMarksTheCurrentOrderAndSetsTheChosenOne) {
  catalogue();
  QTest::mouseClick(page().sortButton(), Qt::LeftButton);
  settle();
  PopupMenu* menu = popup();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->entries().size(), 2u);
  EXPECT_EQ(menu->entries()[0].label, L10n::desktopServersByPing());
  EXPECT_TRUE(menu->entries()[0].checked);
  EXPECT_FALSE(menu->entries()[1].checked);
  // Clicks the middle of the entry with this value; false would mean that no menu is open or that
  // it has no such entry.
  ASSERT_TRUE(choose(QStringLiteral("load")));
  settle();
  EXPECT_EQ(page().sort(), ServerSort::load);
  EXPECT_EQ(page().sortButton()->text(), L10n::desktopServersByLoad());
  EXPECT_EQ(hosts(page().tableRows()), texts({"us-1", "au-1", "de-1", "xx-1", "ke-1"}));
}

TEST_F(ServersPageTest, TheInspectedServerIsTheFirstPresentOfSelectionServerInUseExitSuggestedAndFirstRow) {
  catalogue();
  service({Start::ok()});
  // The rows are taken once and stay the same, so each change in the result below comes from the
  // controller or from the selection.
  const std::vector<ServerPtr> rows = server_rows::rows(ServerFilter::all, ServerSort::ping);
  const auto inspected = [&](std::optional<QString> selected) {
    return host(server_rows::inspected(selected, controller(), rows));
  };
  EXPECT_EQ(inspected(std::nullopt), QStringLiteral("de-1")) << "nothing else: the first row";
  // With no rows and no other candidate the result is null, which the host helper writes as
  // "none".
  EXPECT_EQ(host(server_rows::inspected(std::nullopt, controller(), {})), QStringLiteral("none"));

  TaskProbe<> suggest(controller().refreshSuggested());
  settle();
  ASSERT_TRUE(controller().suggested());
  // Compared with the controller's own suggestion, not with a fixed host, as the test does not
  // decide which server is suggested.
  EXPECT_EQ(inspected(std::nullopt), host(controller().suggested()));

  controller().select(byHost(QStringLiteral("au-1")));
  EXPECT_EQ(inspected(std::nullopt), QStringLiteral("au-1")) << "the selected exit";

  QString whileBusy;
  QObject::connect(&controller(), &ConnectionController::changed, &root(), [&] {
    // The busy state is gone once the run ends, so the answer is caught from inside the
    // notification. The first one with an active server is kept and later ones are ignored.
    if (controller().busy() && controller().activeServer() && whileBusy.isEmpty())
      whileBusy = inspected(std::nullopt);
  });
  TaskProbe<> run(controller().connect(byHost(QStringLiteral("us-1"))));
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  EXPECT_EQ(whileBusy, QStringLiteral("us-1")) << "the server in use while busy";
  EXPECT_EQ(inspected(std::nullopt), QStringLiteral("us-1")) << "the server in use while connected";
  // A selection is a location, not a hostname: "Frankfurt" finds xx-1. "Atlantis" matches no row
  // and falls through to the next candidate, the server in use.
  EXPECT_EQ(inspected(QStringLiteral("Frankfurt")), QStringLiteral("xx-1")) << "the selection first";
  EXPECT_EQ(inspected(QStringLiteral("Atlantis")), QStringLiteral("us-1")) << "a location not listed";
}

TEST_F(ServersPageTest, ASelectionOutsideTheFilterStaysInspectedAndTheNavigationSeedsIt) {
  catalogue();
  // Set before the page exists, because the page takes its starting selection from the navigation
  // when it is built.
  DesktopNav::setInspected(QStringLiteral("Sydney"));
  EXPECT_EQ(host(page().inspected()), QStringLiteral("au-1"));
  QTest::mouseClick(rowOf(QStringLiteral("us-1")), Qt::LeftButton);
  EXPECT_EQ(page().selected(), QStringLiteral("New York"));
  EXPECT_EQ(host(page().details()->server()), QStringLiteral("us-1"));
  EXPECT_TRUE(rowOf(QStringLiteral("us-1"))->isSelected());
  EXPECT_FALSE(rowOf(QStringLiteral("au-1"))->isSelected());

  page().setFilter(ServerFilter::europe);
  EXPECT_EQ(hosts(page().tableRows()), texts({"de-1", "xx-1"}));
  // The filter narrows the table but not the details: New York is not in Europe, yet us-1 stays
  // inspected. The empty favourites list below must not clear it either.
  EXPECT_EQ(host(page().details()->server()), QStringLiteral("us-1"));

  page().setFilter(ServerFilter::favorites);
  EXPECT_TRUE(page().tableRows().isEmpty());
  EXPECT_EQ(host(page().details()->server()), QStringLiteral("us-1"));
}

TEST_F(ServersPageTest, TheDetailsShowTheServersFiguresAndModesFromItsEndpointsAlone) {
  // The protocols of au-1 are listed with awg first, yet its modes come out as turbo, stealth,
  // ghost: the order is fixed and does not follow the endpoints.
  list({withLoad(server("au-1", "Sydney", {"awg", "vless", "hysteria2"}, "AU"), 85),
        server("ke-1", "Nairobi", {"hysteria2"}, "KE")});
  EXPECT_EQ(
      server_rows::modesOf(*byHost(QStringLiteral("au-1"))),
      (std::vector<ConnectionMode>{ConnectionMode::turbo, ConnectionMode::stealth, ConnectionMode::ghost}));
  EXPECT_EQ(server_rows::modesOf(*byHost(QStringLiteral("ke-1"))),
            (std::vector<ConnectionMode>{ConnectionMode::turbo}));

  // Nothing is selected, so the details show au-1. The figures are in the order ping, load, count;
  // the ping is a dash because no probe has run.
  const QList<ServerStat*> stats = page().details()->findChildren<ServerStat*>();
  ASSERT_EQ(stats.size(), 3);
  EXPECT_EQ(stats[0]->value(), QStringLiteral("—"));
  EXPECT_EQ(stats[0]->label(), L10n::desktopServersPing().toLower());
  EXPECT_EQ(stats[1]->value(), ServerLoadLooks::title(ServerLoad::crowded));
  EXPECT_EQ(stats[1]->label(), L10n::desktopServersLoad().toLower());
  EXPECT_EQ(stats[2]->value(), QStringLiteral("3"));

  DesktopNav::setInspected(QStringLiteral("Nairobi"));
  // An open page does not show the new navigation target, so the page is made again. That deletes
  // the earlier figures, and they have to be looked up anew.
  const QList<ServerStat*> other = newPage().details()->findChildren<ServerStat*>();
  EXPECT_EQ(other[1]->value(), QStringLiteral("—"));
  EXPECT_EQ(other[2]->value(), QStringLiteral("1"));
}

TEST(ServerTableRow, TheLoadBarIsFilledToTheFractionHeldBetweenATenthAndFull) {
  // An unknown load gets a fill of its own, 0.3, apart from the range. Known ones are held to it:
  // 0.0 becomes 0.1, 0.55 stays as it is and 1.4 becomes 1.0.
  EXPECT_DOUBLE_EQ(ServerTableRow::loadFill(std::nullopt), 0.3);
  EXPECT_DOUBLE_EQ(ServerTableRow::loadFill(0.0), 0.1);
  EXPECT_DOUBLE_EQ(ServerTableRow::loadFill(0.55), 0.55);
  EXPECT_DOUBLE_EQ(ServerTableRow::loadFill(1.4), 1.0);
}

TEST_F(ServersPageTest, TheDetailsButtonDisconnectsWhenConnectedNowAndConnectsOtherwise) {
  catalogue();
  service({Start::ok()});
  DesktopNav::setInspected(QStringLiteral("Berlin"));
  DButton* button = page().details()->button();
  EXPECT_EQ(button->options().label, L10n::serversConnect());
  EXPECT_EQ(button->options().kind, DButtonKind::primary);

  QTest::mouseClick(button, Qt::LeftButton);
  // Waits for the state as well as for the end of the run, since "not busy" alone is also true
  // before a run begins.
  ASSERT_TRUE(runUntil(
      [&] { return !controller().busy() && controller().status().state == TunnelState::connected; }));
  EXPECT_EQ(runs(QStringLiteral("▶ RUN source=button")), 1);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("city"));
  EXPECT_EQ(ServerShortlist::recents().value(0), QStringLiteral("Berlin"));

  // The details are fetched again, because connecting may have replaced the widget that was
  // clicked.
  ServerDetails* details = page().details();
  EXPECT_TRUE(details->connectedNow());
  EXPECT_EQ(details->button()->options().label, L10n::vPNDisconnect());
  EXPECT_EQ(details->button()->options().kind, DButtonKind::danger);
  EXPECT_EQ(details->findChild<StyledText*>(QStringLiteral("detailsCountry"))->text(),
            countryName(QStringLiteral("DE")) + QStringLiteral(" · ") + L10n::desktopServersConnectedNow());
  EXPECT_TRUE(rowOf(QStringLiteral("de-1"))->isCurrent());
  // Asked relative to the row, so the answer is about the star being hidden on the current
  // server's row and not about the window being on screen.
  EXPECT_FALSE(rowOf(QStringLiteral("de-1"))->star()->isVisibleTo(rowOf(QStringLiteral("de-1"))));
  EXPECT_FALSE(rowOf(QStringLiteral("us-1"))->isCurrent());

  QTest::mouseClick(details->button(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::disconnected; }));
  EXPECT_EQ(runs(), 1) << "a disconnect, no second run";
  EXPECT_EQ(page().details()->button()->options().label, L10n::serversConnect());
  EXPECT_FALSE(rowOf(QStringLiteral("de-1"))->isCurrent());
}

TEST_F(ServersPageTest, AnotherServersDetailsOfferConnectWhileTheTunnelIsUp) {
  catalogue();
  // One scripted start for each of the two tunnels.
  service({Start::ok(), Start::ok()});
  connectToEnd(byHost(QStringLiteral("de-1")));
  advance(1s);  // the next tunnel's start time differs from this one's
  page();
  QTest::mouseClick(rowOf(QStringLiteral("us-1")), Qt::LeftButton);
  EXPECT_FALSE(page().details()->connectedNow());
  EXPECT_EQ(page().details()->button()->options().label, L10n::serversConnect());
  QTest::mouseClick(page().details()->button(), Qt::LeftButton);
  // The first tunnel is already connected, so waiting for that state would end too soon. The
  // change of the active server is what marks the second run.
  ASSERT_TRUE(runUntil(
      [&] { return host(controller().activeServer()) == QStringLiteral("us-1") && !controller().busy(); }));
  EXPECT_TRUE(page().details()->connectedNow());
}

TEST_F(ServersPageTest, AClickSelectsADoubleClickConnectsAndARightClickSelectsAndOpensTheMenu) {
  catalogue();
  service({Start::ok()});
  QTest::mouseClick(rowOf(QStringLiteral("au-1")), Qt::LeftButton);
  EXPECT_EQ(host(page().inspected()), QStringLiteral("au-1"));
  // Selecting by a single click must leave the connection alone.
  EXPECT_EQ(runs(), 0);

  QTest::mouseClick(rowOf(QStringLiteral("ke-1")), Qt::RightButton);
  EXPECT_EQ(host(page().inspected()), QStringLiteral("ke-1"));
  PopupMenu* menu = popup();
  ASSERT_NE(menu, nullptr);
  QStringList values;
  for (const PopupMenu::Entry& entry : menu->entries())
    values.append(entry.value);
  // The caption and the divider have an empty value, which gives the two gaps at index 1 and index
  // 5.
  EXPECT_EQ(values, texts({"connect", "", "via:turbo", "via:stealth", "via:ghost", "", "favorite", "ping"}))
      << "the mode entries also for a server with Hysteria 2 alone";
  EXPECT_EQ(menu->entries()[1].kind, PopupMenu::Entry::Kind::caption);
  EXPECT_EQ(menu->entries()[5].kind, PopupMenu::Entry::Kind::divider);
  EXPECT_EQ(menu->entries()[6].label, L10n::serversFavorite());
  EXPECT_EQ(menu->entries()[6].hint, QStringLiteral("Ctrl+D"));
  EXPECT_EQ(menu->entries()[0].hint, QStringLiteral("Enter"));
  // A click beside the panel dismisses it.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  settle();
  EXPECT_EQ(popup(), nullptr);
  closePopups();
  settle();
  EXPECT_EQ(runs(), 0) << "dismissed: nothing";
  EXPECT_TRUE(ServerShortlist::favorites().isEmpty());

  QTest::mouseDClick(rowOf(QStringLiteral("us-1")), Qt::LeftButton);
  // The first click of the pair may select the row, but the log below must show a single run for
  // the whole double click.
  ASSERT_TRUE(runUntil(
      [&] { return !controller().busy() && controller().status().state == TunnelState::connected; }));
  EXPECT_EQ(runs(QStringLiteral("▶ RUN source=button")), 1);
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("us-1"));
  EXPECT_EQ(ServerShortlist::recents().value(0), QStringLiteral("New York"));
}

TEST_F(ServersPageTest, MenuEntriesConnectToggleTheFavouriteAndMeasureOnlyThatServer) {
  catalogue();
  service({Start::ok()});
  _tcp->script(QStringLiteral("ke-1"), {FakeTcpConnector::connectsAfter(5ms)});
  // de-1 would answer if it were probed, so finding it unmeasured later proves that the ping entry
  // left it alone.
  _tcp->script(QStringLiteral("de-1"), {FakeTcpConnector::connectsAfter(80ms)});
  const auto menuOf = [&](const QString& hostname, const QString& value) {
    QTest::mouseClick(rowOf(hostname), Qt::RightButton);
    // An assertion that fails here ends the lambda but not the test, which goes on to its own
    // checks.
    ASSERT_TRUE(choose(value)) << value.toStdString();
    settle();
  };

  menuOf(QStringLiteral("ke-1"), QStringLiteral("favorite"));
  EXPECT_EQ(ServerShortlist::favorites(), texts({"Nairobi"}));
  EXPECT_EQ(chipCount(ServerFilter::favorites), 1) << "the menu's favourite rebuilds at once";

  menuOf(QStringLiteral("ke-1"), QStringLiteral("ping"));
  ASSERT_TRUE(runUntil([&] { return LatencyProbe::isMeasured(*byHost(QStringLiteral("ke-1"))); }));
  settle();
  EXPECT_FALSE(LatencyProbe::isMeasured(*byHost(QStringLiteral("de-1")))) << "that server alone";
  // With ke-1 the one server that has a ping, 5 ms, the ping order moves it from third place to
  // the top.
  EXPECT_EQ(hosts(page().tableRows()).value(0), QStringLiteral("ke-1")) << "re-sorted";
  EXPECT_EQ(runs(), 0) << "a ping check starts no run";

  menuOf(QStringLiteral("au-1"), QStringLiteral("connect"));
  ASSERT_TRUE(runUntil(
      [&] { return !controller().busy() && controller().status().state == TunnelState::connected; }));
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("au-1"));
  EXPECT_EQ(runs(QStringLiteral("▶ RUN source=button")), 1);
}

TEST_F(ServersPageTest, AModeEntryWhileConnectedReconnectsInTheNewModeThenConnectsToTheServer) {
  catalogue();
  // The reconnection takes a while, so the run after it starts a tunnel of a later time.
  service({Start::ok(), Start::slowToCarry(1s), Start::ok()});
  connectToEnd(byHost(QStringLiteral("de-1")));
  ASSERT_EQ(runs(), 1);
  advance(1s);

  QTest::mouseClick(rowOf(QStringLiteral("au-1")), Qt::RightButton);
  ASSERT_TRUE(choose(QStringLiteral("via:stealth")));
  // Three runs are expected: the first connection, the reconnection in stealth mode and the run to
  // au-1. The count is needed because the controller may be idle for a moment between the last
  // two.
  ASSERT_TRUE(runUntil([&] { return runs() == 3 && !controller().busy(); }));
  EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::stealth);
  const QStringList lines = connectLines().filter(QStringLiteral("▶ RUN"));
  EXPECT_TRUE(lines[0].contains(QStringLiteral("mode=auto"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("mode=stealth"))) << lines[1].toStdString();
  // The mode change reconnects without picking au-1; the chosen server comes in with the run after
  // it.
  EXPECT_FALSE(lines[1].contains(QStringLiteral("pick=au-1"))) << "first the reconnection in the new mode";
  EXPECT_TRUE(lines[2].contains(QStringLiteral("pick=au-1"))) << lines[2].toStdString();
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("au-1"));
}

TEST_F(ServersPageTest, AModeConnectionIsDroppedWhenThePageIsGoneBeforeTheModeChangeEnds) {
  catalogue();
  // The reconnection's tunnel carries only after a second, so it is still running when the page goes.
  service({Start::ok(), Start::slowToCarry(1s)});
  connectToEnd(byHost(QStringLiteral("de-1")));
  advance(1s);
  // Called directly rather than through the menu, so that the test holds the task and can see it
  // finish after the page is gone.
  TaskProbe<> connect(page().connectTo(byHost(QStringLiteral("au-1")), ConnectionMode::stealth));
  settle();
  ASSERT_TRUE(controller().busy()) << "the reconnection runs";
  ASSERT_EQ(runs(), 2);
  // Deletes the page while its task waits for the mode change. The fixture's pointer is a QPointer
  // and turns null, so the tear-down does not delete the page again.
  delete _page.data();
  // The task must still come to its end without its page, and from there on neither select nor
  // connect to au-1.
  ASSERT_TRUE(runUntil([&] { return connect.done(); }));
  ASSERT_TRUE(runUntil([&] { return !controller().busy(); }));
  EXPECT_EQ(runs(), 2) << "the reconnection alone";
  EXPECT_TRUE(connectLines().filter(QStringLiteral("pick=au-1")).isEmpty());
  EXPECT_NE(host(controller().selected()), QStringLiteral("au-1"));
}

TEST_F(ServersPageTest, EnterAndCtrlDActOnTheInspectedServerRightAfterThePageIsShown) {
  catalogue();
  service({Start::ok()});
  DesktopNav::setInspected(QStringLiteral("Sydney"));
  page();
  // The keys below rely on this: showing the page gives it the focus, with no click before.
  EXPECT_TRUE(page().hasFocus());

  press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(ServerShortlist::favorites(), texts({"Sydney"}));
  EXPECT_EQ(chipCount(ServerFilter::favorites), 1) << "Ctrl+D rebuilds at once";
  press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(ServerShortlist::favorites().isEmpty());

  press(Qt::Key_Return);
  ASSERT_TRUE(runUntil(
      [&] { return !controller().busy() && controller().status().state == TunnelState::connected; }));
  EXPECT_EQ(runs(QStringLiteral("▶ RUN source=button")), 1);
  EXPECT_EQ(host(controller().activeServer()), QStringLiteral("au-1"));

  // The tunnel is up by now, so a run started by either of these would raise the count to two.
  press(Qt::Key_Return, Qt::ShiftModifier);
  press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(runs(), 1) << "Enter with a modifier is not the page's";
}

TEST_F(ServersPageTest, EnterAndCtrlDDoNothingWithoutAnInspectedServer) {
  list({});
  service({Start::ok()});
  page();
  // With an empty catalogue both keys meet a null server and must leave the log and the favourites
  // untouched.
  ASSERT_EQ(page().inspected(), nullptr);
  press(Qt::Key_Return);
  press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(runs(), 0);
  EXPECT_TRUE(ServerShortlist::favorites().isEmpty());
}

TEST_F(ServersPageTest, AStarClickTogglesAtOnceWhileTheCountWaitsForTheNextRebuild) {
  catalogue();
  // Going to the favourites and back builds the rows again with no favourite, so the count starts
  // at zero; the star is fetched after that.
  page().setFilter(ServerFilter::favorites);
  page().setFilter(ServerFilter::all);
  FavoriteStar* star = rowOf(QStringLiteral("us-1"))->star();
  QTest::mouseClick(star, Qt::LeftButton);
  EXPECT_EQ(ServerShortlist::favorites(), texts({"New York"}));
  EXPECT_TRUE(star->isOn());
  // The star changes the stored favourites and its own look but does not rebuild the page, so the
  // chip keeps the number of the last build.
  EXPECT_EQ(chipCount(ServerFilter::favorites), 0) << "not yet";
  EXPECT_NE(host(page().inspected()), QStringLiteral("us-1")) << "the star takes the click for itself";

  // Changing the filter rebuilds the page, and both the count and the rows then include us-1.
  page().setFilter(ServerFilter::favorites);
  EXPECT_EQ(chipCount(ServerFilter::favorites), 1);
  EXPECT_EQ(hosts(page().tableRows()), texts({"us-1"}));
}

TEST_F(ServersPageTest, RowsKeepTheirOrderWhenTheControllerNotifiesAndRepaintNewPings) {
  catalogue();
  page();
  // Taken before the pings are known, so this is catalogue order with de-1 first. A re-sort after
  // the measurement would put us-1 first and be noticed.
  const QStringList before = hosts(page().tableRows());
  measure();
  // Emitted by hand, since the test starts no connection that would notify. The page may repaint
  // the rows but must not move them.
  emit controller().changed();
  EXPECT_EQ(hosts(page().tableRows()), before) << "the rows of the last build";
  // An explicit rebuild is what applies the new pings to the order: 30, 30, 80 ms, then the two
  // that refused.
  page().rebuild();
  EXPECT_EQ(hosts(page().tableRows()), texts({"us-1", "au-1", "de-1", "ke-1", "xx-1"}));
}

}  // namespace
}  // namespace zelmor::testing

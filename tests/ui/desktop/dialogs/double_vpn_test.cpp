/*
 * Opens the double VPN dialog over a real controller and checks what its columns list, the
 * latencies it computes and what it stores. Choices stay inside the dialog until confirm, which
 * writes the double hop and the entry location and selects the exit; close and Escape drop them.
 * Each test therefore sets the store and the selection first and calls show afterwards. The lookup
 * helpers search the dialog that is open at that moment, so they must not be called once it is
 * closing.
 */
#include "ui/desktop/dialogs/double_vpn.h"

#include <gtest/gtest.h>

#include "core/vpn/protocol_settings.h"
#include "tests/ui/desktop/dialogs/dialogs_fixture.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/hover_tile.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

QStringList hosts(const std::vector<ServerPtr>& servers) {
  QStringList list;
  for (const ServerPtr& server : servers)
    list << server->hostname;
  return list;
}

class DoubleVpnTest : public DialogsFixture {
protected:
  // Seven servers, two more than a column holds, in the order the columns are expected to keep. No
  // latency is measured here; the latency test does that itself.
  void SetUp() override {
    DialogsFixture::SetUp();
    list({server("de-1", "Berlin", {"vless", "awg"}), server("nl-1", "Amsterdam", {"vless"}),
          server("fr-1", "Paris", {"vless"}), server("se-1", "Stockholm", {"vless"}),
          server("fi-1", "Helsinki", {"vless"}), server("pl-1", "Warsaw", {"vless"}),
          server("es-1", "Madrid", {"vless"})});
  }

  // The task runs up to its first wait inside the probe's construction, so the dialog can be
  // looked up on return. A second call replaces the earlier probe, so the earlier dialog has to be
  // done by then.
  DoubleVpn* show() {
    _shown = std::make_unique<TaskProbe<>>(showDoubleVpn(_root, controller()));
    return open<DoubleVpn>();
  }
  // Rows are named by column and host, such as "entry:se-1". The result is null when the column
  // does not list that host, but the dialog itself must be open.
  HoverTile* row(const char* column, const char* host) const {
    return open<DoubleVpn>()->findChild<HoverTile*>(QLatin1String(column) + u':' + QLatin1String(host));
  }
  QWidget* named(const char* name) const {
    return open<DoubleVpn>()->findChild<QWidget*>(QLatin1String(name));
  }
  // Counts the lines in the connection log that mark the start of a run, so finished runs stay in
  // the number.
  static int runs() { return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN")).size()); }

  std::unique_ptr<TaskProbe<>> _shown;
};

TEST_F(DoubleVpnTest, InGhostTheSwitchReadsOffAndIsInertTheColumnsTooAndConfirmStoresTheShownRoute) {
  remote(Json::object(), true);
  awgKeys(true);
  ProtocolSettings::setMode(ConnectionMode::ghost);
  ProtocolSettings::setDoubleHop(true);
  ProtocolSettings::setEntryLocation(QStringLiteral("Amsterdam"));
  controller().select(byHost(QStringLiteral("fr-1")));
  DoubleVpn* dialog = show();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->inGhost());
  auto* toggle = dialog->findChild<DSwitch*>();
  // The switch shows off although the double hop is stored as true; on() below still reports the
  // stored choice.
  EXPECT_FALSE(toggle->value());
  EXPECT_FALSE(toggle->isEnabled());
  click(toggle);
  EXPECT_TRUE(dialog->on()) << "the stored choice stays as it was";
  EXPECT_FALSE(named("entryColumn")->isEnabled());
  // The effect sits on the column's parent, not on the column itself.
  EXPECT_NE(named("entryColumn")->parentWidget()->graphicsEffect(), nullptr);
  click(row("entry", "se-1"));
  // The entry is still the Amsterdam server, so the click on the Stockholm row was ignored.
  EXPECT_EQ(dialog->entry()->hostname, QStringLiteral("nl-1"));

  click(named("confirm"));
  ASSERT_TRUE(runUntil([&] { return _shown->done(); }));
  EXPECT_EQ(ProtocolSettings::doubleHop(), true);
  EXPECT_EQ(ProtocolSettings::entryLocation(), QStringLiteral("Amsterdam"));
  EXPECT_EQ(host(controller().selected()), QStringLiteral("fr-1"));
}

TEST_F(DoubleVpnTest, EachColumnListsFiveServersAndTheExitColumnLeavesOutTheEntrysLocation) {
  ProtocolSettings::setEntryLocation(QStringLiteral("Paris"));
  DoubleVpn* dialog = show();
  EXPECT_EQ(hosts(dialog->entryColumn()),
            (QStringList{QStringLiteral("de-1"), QStringLiteral("nl-1"), QStringLiteral("fr-1"),
                         QStringLiteral("se-1"), QStringLiteral("fi-1")}));
  // The entry is fr-1, so the exit column skips it and pl-1 moves up as the fifth row, while the
  // entry column simply takes the first five.
  EXPECT_EQ(hosts(dialog->exitColumn()),
            (QStringList{QStringLiteral("de-1"), QStringLiteral("nl-1"), QStringLiteral("se-1"),
                         QStringLiteral("fi-1"), QStringLiteral("pl-1")}));
  EXPECT_TRUE(row("entry", "fr-1")->isSelected());
  EXPECT_EQ(named("exitColumn")->findChildren<HoverTile*>().size(), 5);
  EXPECT_EQ(row("exit", "fr-1"), nullptr);
}

TEST_F(DoubleVpnTest, WithAnEmptyListAndNoServerTheStripShowsTwoDashesAndConfirmRemovesTheEntry) {
  ProtocolSettings::setEntryLocation(QStringLiteral("Berlin"));
  // Emptied after the entry was stored, so Berlin is a stored location that no server matches any
  // more.
  list({});
  DoubleVpn* dialog = show();
  EXPECT_EQ(dialog->entry(), nullptr);
  EXPECT_EQ(dialog->exit(), nullptr);
  EXPECT_EQ(dialog->stripCities(), (QStringList{QStringLiteral("—"), QStringLiteral("—")}));
  EXPECT_TRUE(named("entryColumn")->findChildren<HoverTile*>().isEmpty());
  EXPECT_TRUE(named("exitColumn")->findChildren<HoverTile*>().isEmpty());
  click(named("confirm"));
  ASSERT_TRUE(runUntil([&] { return _shown->done(); }));
  // Confirm with no entry removes the key from the store instead of leaving Berlin in it.
  EXPECT_FALSE(Preferences::textValue(QStringLiteral("protocols.entry")).has_value());
  EXPECT_EQ(controller().selected(), nullptr);
}

TEST_F(DoubleVpnTest, TheExitsLocationPickedAsEntryKeepsTheExitChosen) {
  ProtocolSettings::setDoubleHop(true);
  ProtocolSettings::setEntryLocation(QStringLiteral("Berlin"));
  controller().select(byHost(QStringLiteral("se-1")));
  DoubleVpn* dialog = show();
  EXPECT_TRUE(row("exit", "se-1")->isSelected());
  click(row("entry", "se-1"));
  EXPECT_EQ(dialog->entry()->hostname, QStringLiteral("se-1"));
  EXPECT_EQ(dialog->exit()->hostname, QStringLiteral("se-1"));
  // The row leaves the exit column because its location is now the entry, yet the chosen exit is
  // not replaced, so the strip names Stockholm twice.
  EXPECT_EQ(row("exit", "se-1"), nullptr);
  EXPECT_EQ(dialog->stripCities(), (QStringList{QStringLiteral("Stockholm"), QStringLiteral("Stockholm")}));
}

TEST_F(DoubleVpnTest, ExitLatenciesAreTheirDifferenceToTheEntryPlus32AsComputed) {
  measure({{"de-1", 100}, {"nl-1", 20}, {"fr-1", 100}, {"se-1", 132}});
  ProtocolSettings::setDoubleHop(true);
  ProtocolSettings::setEntryLocation(QStringLiteral("Berlin"));
  DoubleVpn* dialog = show();
  struct Row {
    const char* host;
    const char* entryText;
    const char* exitText;
  };
  // With Berlin at 100 ms as entry, each exit shows its own latency minus 100 plus 32 behind a
  // fixed plus sign: nl-1 gives 20 - 100 + 32 = -48, fr-1 gives 32 and se-1 gives 64. The
  // unmeasured fi-1 shows a dash in the entry column but counts as 0 here, which gives -68.
  for (const Row& expected : {Row{"nl-1", "20 ms", "+-48 ms"}, Row{"fr-1", "100 ms", "+32 ms"},
                              Row{"se-1", "132 ms", "+64 ms"}, Row{"fi-1", "—", "+-68 ms"}}) {
    SCOPED_TRACE(expected.host);
    const ServerPtr server = byHost(QString::fromLatin1(expected.host));
    EXPECT_EQ(DoubleVpn::entryPingText(*server), QString::fromUtf8(expected.entryText));
    EXPECT_EQ(dialog->exitPingText(*server), QString::fromUtf8(expected.exitText));
  }
  // A faster entry moves the reference: the same exit now costs less than 32 over it... or more.
  click(row("entry", "nl-1"));
  // The entry is now nl-1 with 20 ms, so fr-1 becomes 100 - 20 + 32 = 112.
  EXPECT_EQ(dialog->exitPingText(*byHost(QStringLiteral("fr-1"))), QStringLiteral("+112 ms"));
}

TEST_F(DoubleVpnTest, CloseAndEscDiscardTheChoicesAndTheNextOpeningStartsFromTheStore) {
  ProtocolSettings::setDoubleHop(false);
  DoubleVpn* dialog = show();
  click(dialog->findChild<DSwitch*>());
  EXPECT_TRUE(dialog->on());
  click(named("close"));
  ASSERT_TRUE(runUntil([&] { return _shown->done(); }));
  EXPECT_FALSE(ProtocolSettings::doubleHop());
  // Lets the first overlay finish its fade before the dialog opens again.
  advance(1s);

  dialog = show();
  EXPECT_FALSE(dialog->on());
  click(dialog->findChild<DSwitch*>());
  press(Qt::Key_Escape);
  // Escape ends the task within the key press, so no time has to run before this check.
  ASSERT_TRUE(_shown->done());
  EXPECT_FALSE(ProtocolSettings::doubleHop());
}

TEST_F(DoubleVpnTest, ConfirmWhileConnectedAndIdleReadsReconnectAndReconnectsOnceAfterTheDialogClosed) {
  ProtocolSettings::setEntryLocation(QStringLiteral("Paris"));
  connectToEnd();
  ASSERT_EQ(runs(), 1);
  DoubleVpn* dialog = show();
  EXPECT_EQ(dialog->confirmLabel(), L10n::protocolsRouteConfirmReconnect());
  // The label the dialog computes and the one its button carries are checked separately.
  EXPECT_EQ(static_cast<DButton*>(named("confirm"))->options().label, L10n::protocolsRouteConfirmReconnect());
  click(dialog->findChild<DSwitch*>());
  click(row("exit", "nl-1"));
  std::optional<bool> closedAtRun;
  // Notes at the first busy change whether the overlay was already gone. Later changes find the
  // optional filled and leave it, so it describes the start of the reconnect and not its end.
  QObject::connect(&controller(), &ConnectionController::changed, _window.get(), [&] {
    if (controller().busy() && !closedAtRun) closedAtRun = overlay() == nullptr;
  });
  click(named("confirm"));
  ASSERT_TRUE(runUntil([&] { return _shown->done() && !controller().busy(); }));
  // Ten more seconds give a second reconnect the time to show up; the two runs are the first
  // connection and one reconnect.
  advance(10s);
  EXPECT_EQ(runs(), 2);
  EXPECT_EQ(closedAtRun, true);
  EXPECT_TRUE(ProtocolSettings::doubleHop());
  EXPECT_EQ(host(controller().selected()), QStringLiteral("nl-1"));
}

TEST_F(DoubleVpnTest, ConfirmWhileDisconnectedReadsUseAndStartsNoRun) {
  DoubleVpn* dialog = show();
  EXPECT_EQ(dialog->confirmLabel(), L10n::protocolsRouteConfirm());
  click(named("confirm"));
  ASSERT_TRUE(runUntil([&] { return _shown->done(); }));
  // A run started late by confirm would appear in this time.
  advance(10s);
  EXPECT_EQ(runs(), 0);
}

}  // namespace
}  // namespace zelmor::testing

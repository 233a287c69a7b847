/*
 * Tests the command palette in two ways: paletteItems() as a plain function of the query and the
 * stored mode, and the shown overlay through keys, pointer events and simulated time. Five servers
 * are seeded, and their order is the order the lists expect. show() opens the palette and keeps a
 * probe on its task, which tells whether the palette has ended. What a pick did is then read from
 * Preferences, DesktopNav and the "▶ RUN" lines of the connection log, whose number tells how
 * often a connection was started.
 */
#include "ui/desktop/command_palette.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "core/vpn/protocol_settings.h"
#include "l10n/strings.h"
#include "tests/ui/desktop/dialogs/dialogs_fixture.h"
#include "ui/desktop/command_palette_row.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/dialogs/ip_check.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;
using Kind = PaletteItem::Kind;

// An item as the table below spells it: its kind and the host, mode or page it stands for.
QString describe(const PaletteItem& item) {
  // A page is spelled by its enum number, so reordering DesktopPage changes the expected lists;
  // page:5 is the settings page.
  switch (item.kind) {
    case Kind::server:
      return item.server->hostname;
    case Kind::serverViaGhost:
      return item.server->hostname + QStringLiteral("+ghost");
    case Kind::mode:
      return QStringLiteral("mode:") + connection_mode::name(item.mode);
    case Kind::page:
      return QStringLiteral("page:") + QString::number(static_cast<int>(item.page));
    case Kind::ipCheck:
      return QStringLiteral("ip");
    case Kind::doubleVpn:
      return QStringLiteral("double");
    case Kind::logExport:
      return QStringLiteral("logs");
  }
  return {};
}

QStringList describe(const std::vector<PaletteItem>& items) {
  QStringList list;
  for (const PaletteItem& item : items)
    list << describe(item);
  return list;
}

QStringList words(const char* text) {
  // Empty parts are skipped so that an expected "" becomes an empty list, not a list of one empty
  // string.
  return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

class CommandPaletteTest : public DialogsFixture {
protected:
  void SetUp() override {
    DialogsFixture::SetUp();
    DesktopNav::resetForTesting();
    // Just three of the five offer awg, yet the table expects a ghost item for ly-1 too: that item
    // depends on a single server matching, not on the server's protocols. The query "awg" finds no
    // server either, only the mode.
    list({server("de-1", "Berlin", {"vless", "awg"}), server("nl-1", "Amsterdam", {"vless"}, "NL"),
          server("se-1", "Stockholm", {"vless", "awg"}, "SE"),
          server("fi-1", "Helsinki", {"vless", "awg"}, "FI"), server("ly-1", "Tripoli", {"vless"}, "LY")});
  }

  void TearDown() override {
    // An open palette is closed by its own key first, while the fixture it stands on is still
    // whole.
    if (overlay()) press(Qt::Key_Escape);
    DesktopNav::resetForTesting();
    DialogsFixture::TearDown();
  }

  CommandPalette* show() {
    // The probe is a member so that it outlives this call and the test can ask it later. A second
    // show() replaces it, so a test checks done() before opening again.
    _shown = std::make_unique<TaskProbe<>>(showCommandPalette(_root));
    return open<CommandPalette>();
  }
  // Keys go to whichever widget has the focus, so the palette must be open with its query field
  // focused.
  void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  static QStringList runLines() { return connectLines().filter(QStringLiteral("▶ RUN")); }

  std::unique_ptr<TaskProbe<>> _shown;
};

struct ListCase {
  // Each row gives the input and the expected items, separated by spaces in the spelling of
  // describe().
  const char* query;
  const char* storedMode;  // none: the preference is absent
  const char* items;
};

TEST_F(CommandPaletteTest, TheListIsAFunctionOfTheQueryAndTheStores) {
  const ListCase cases[] = {
      // Everything, the stored mode left out, and no ghost item for an empty query.
      {"", nullptr,
       "de-1 nl-1 se-1 fi-1 ly-1 mode:turbo mode:stealth mode:ghost page:0 page:1 page:2 page:3 page:4 "
       "page:5 ip double logs"},
      {"   ", "stealth",
       "de-1 nl-1 se-1 fi-1 ly-1 mode:auto mode:turbo mode:ghost page:0 page:1 page:2 page:3 page:4 page:5 "
       "ip double logs"},
      // A stored name that is no mode's reads as auto.
      {"", "warp",
       "de-1 nl-1 se-1 fi-1 ly-1 mode:turbo mode:stealth mode:ghost page:0 page:1 page:2 page:3 page:4 "
       "page:5 ip double logs"},
      // Stockholm only by its country code; then its ghost item; then the screens with "se".
      {"SE", nullptr, "se-1 se-1+ghost page:1 page:5"},
      // Two servers: no ghost item.
      {"er", nullptr, "de-1 nl-1 page:1"},
      {"  Helsinki ", nullptr, "fi-1 fi-1+ghost"},
      {"fast", nullptr, "mode:turbo"},
      {"быстр", nullptr, "mode:turbo"},
      {"fast", "turbo", ""},
      {"awg", nullptr, "mode:ghost"},
      {"awg", "ghost", ""},
      // The IP check and every server or screen whose terms hold "ip".
      {"ip", nullptr, "ly-1 ly-1+ghost ip"},
      {"двойной", nullptr, "double"},
      {"журнал", nullptr, "logs"},
      {"SETTINGS", nullptr, "page:5"},
      {"zzz", nullptr, ""},
  };
  for (const ListCase& row : cases) {
    SCOPED_TRACE(row.query);
    // The rows share one store, so a row without a mode must remove what an earlier row left:
    // without this, "SE" would still run with "warp" stored.
    if (row.storedMode)
      Preferences::setText(QStringLiteral("protocols.mode"), QString::fromLatin1(row.storedMode));
    else
      Preferences::remove(QStringLiteral("protocols.mode"));
    // For "fast" with turbo stored, the only match is the mode already in use, which is left out,
    // so the list is empty.
    const QStringList items = describe(paletteItems(QString::fromUtf8(row.query)));
    EXPECT_EQ(items, words(row.items)) << items.join(u' ').toStdString();
  }
}

TEST_F(CommandPaletteTest, ItemsCarryTheirGroupsTextsAndKeyCaps) {
  // The latency must be known before the items are built, because the subtitle takes its "42 ms"
  // from it.
  measure({{"de-1", 42}});
  const std::vector<PaletteItem> items = paletteItems(QStringLiteral("berlin"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].group, QStringLiteral("Servers"));
  EXPECT_EQ(items[0].title, QStringLiteral("Connect to Berlin"));
  EXPECT_EQ(items[0].subtitle, QStringLiteral("Germany · 42 ms"));
  EXPECT_EQ(items[0].hint, QStringLiteral("Enter"));
  EXPECT_EQ(items[1].group, QStringLiteral("Servers"));
  EXPECT_EQ(items[1].hint, QStringLiteral("Alt+Enter"));
  EXPECT_EQ(items[1].title,
            L10n::desktopPaletteVia(QStringLiteral("Berlin"), connection_mode::title(ConnectionMode::ghost)));
  const std::vector<PaletteItem> pages = paletteItems(QStringLiteral("dashboard"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].hint, QStringLiteral("Ctrl+3"));
  EXPECT_EQ(pages[0].title, QStringLiteral("Open Dashboard"));
  EXPECT_EQ(pages[0].group, QStringLiteral("Screens"));
}

TEST_F(CommandPaletteTest, TheKeysMoveWithinTheListTypingResetsAndThePointerSelects) {
  CommandPalette* palette = show();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("query"));
  // Up on the first row stays there; the selection doesn't wrap round to the end.
  press(Qt::Key_Up);
  EXPECT_EQ(palette->index(), 0);
  const int last = static_cast<int>(palette->items().size()) - 1;
  // From row 0, as many presses as the value of last reach the end, and the three more show that
  // Down stops there.
  for (int i = 0; i < last + 3; ++i)
    press(Qt::Key_Down);
  EXPECT_EQ(palette->index(), last);
  EXPECT_TRUE(palette->rows().last()->isSelected());
  type(QStringLiteral("s"));
  EXPECT_EQ(palette->index(), 0);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(palette->index(), 2);
  // The field now holds "stock", which leaves Stockholm and its ghost item. The selection was on
  // row 2, which no longer exists, and returns to 0.
  type(QStringLiteral("tock"));
  EXPECT_EQ(palette->index(), 0);
  ASSERT_EQ(palette->rows().size(), 2);
  QTest::mouseMove(palette->rows().at(1), QPoint(20, 10));
  // The enter event is sent by hand, so the check doesn't depend on the window system delivering
  // one for the moved pointer.
  QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
  QCoreApplication::sendEvent(palette->rows().at(1), &enter);
  EXPECT_EQ(palette->index(), 1);
  EXPECT_TRUE(palette->rows().at(1)->isSelected());
  EXPECT_FALSE(palette->rows().at(0)->isSelected());
  press(Qt::Key_Escape);
  ASSERT_TRUE(_shown->done());
  EXPECT_EQ(runLines().size(), 0);
}

TEST_F(CommandPaletteTest, EnterAndAltEnterOnAnEmptyListDoNothing) {
  CommandPalette* palette = show();
  type(QStringLiteral("nowhere at all"));
  EXPECT_TRUE(palette->items().empty());
  EXPECT_NE(palette->findChild<QWidget*>(QStringLiteral("nothing")), nullptr);
  press(Qt::Key_Return);
  press(Qt::Key_Return, Qt::AltModifier);
  // Time passes so that a connection started with a delay would show up in the log. The palette
  // also stays open, since there was nothing to pick.
  advance(5s);
  EXPECT_FALSE(_shown->done());
  EXPECT_EQ(runLines().size(), 0);
  // Alt+Enter on a server stores ghost mode, as a later test shows; with no row to act on the
  // preference must stay absent.
  EXPECT_EQ(Preferences::textValue(QStringLiteral("protocols.mode")), std::nullopt);
}

TEST_F(CommandPaletteTest, APageItemOpensThePageAndTheIpItemTheIpCheck) {
  show();
  type(QStringLiteral("settings"));
  press(Qt::Key_Return);
  ASSERT_TRUE(_shown->done());
  EXPECT_EQ(DesktopNav::page(), DesktopPage::settings);
  settle();
  show();
  type(QStringLiteral("ip check"));
  press(Qt::Key_Return);
  ASSERT_TRUE(_shown->done());
  settle();
  EXPECT_NE(open<IpCheck>(), nullptr);
  EXPECT_NE(overlay(), nullptr);
}

TEST_F(CommandPaletteTest, AModeItemWhileConnectedAndIdleReconnectsOnceInTheNewMode) {
  connectToEnd();
  ASSERT_EQ(runLines().size(), 1);
  show();
  type(QStringLiteral("turbo"));
  press(Qt::Key_Return);
  ASSERT_TRUE(_shown->done());
  EXPECT_EQ(Preferences::textValue(QStringLiteral("protocols.mode")), QStringLiteral("turbo"));
  // Waits for the second run to finish. The ten seconds after it would reveal a third, started
  // late by the same change of mode.
  ASSERT_TRUE(runUntil([&] { return runLines().size() == 2 && !controller().busy(); }));
  advance(10s);
  EXPECT_EQ(runLines().size(), 2);
  EXPECT_TRUE(runLines().last().contains(QStringLiteral("mode=turbo")));
}

TEST_F(CommandPaletteTest, AServerPickedThroughGhostWhileConnectedMakesExactlyOneGhostRun) {
  remote(Json::object(), true);
  awgKeys(true);
  connectToEnd();
  ASSERT_EQ(runLines().size(), 1);
  show();
  type(QStringLiteral("helsinki"));
  // The pick changes the server and the mode together. Each could ask for a reconnect of its own,
  // so the test wants one new run that carries both ghost and fi-1.
  press(Qt::Key_Return, Qt::AltModifier);
  ASSERT_TRUE(_shown->done());
  EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::ghost);
  // Accepts more than two runs, so that a surplus one ends the wait and fails at the exact count
  // below with the real number.
  ASSERT_TRUE(runUntil([&] { return runLines().size() >= 2 && !controller().busy(); }));
  advance(10s);
  ASSERT_EQ(runLines().size(), 2);
  EXPECT_TRUE(runLines().last().contains(QStringLiteral("mode=ghost")));
  EXPECT_TRUE(runLines().last().contains(QStringLiteral("pick=fi-1")));
}

TEST_F(CommandPaletteTest, ThePaletteSitsCentredAcross484WideWithAQuarterOfTheFreeHeightAbove) {
  show();
  const QRect card = overlay()->cardGeometry();
  EXPECT_EQ(card.width(), CommandPalette::width);
  EXPECT_LE(card.height(), CommandPalette::maxHeight);
  EXPECT_EQ(card.left(), (1200 - CommandPalette::width) / 2);
  // The top edge lies at 0.275 of the free height: a card 380 high in the 780 of the window leaves
  // 400 and starts at 110. One pixel of tolerance covers rounding.
  EXPECT_NEAR(card.top(), (780 - card.height()) * 0.275, 1.0);
  type(QStringLiteral("berlin"));
  const QRect shorter = overlay()->cardGeometry();
  EXPECT_LT(shorter.height(), card.height());
  // The position is worked out anew for the shorter card, which therefore moves down: at a height
  // of 180 the free 600 would put it at 165.
  EXPECT_NEAR(shorter.top(), (780 - shorter.height()) * 0.275, 1.0);
  // Its fade has no scale.
  EXPECT_DOUBLE_EQ(overlay()->progress(), 0.0);
  // Typing has not moved the fade on, so it is still at 0 above; 70 ms bring it to the middle.
  advance(70ms);
  EXPECT_NEAR(overlay()->progress(), 0.5, 1e-9);
}

}  // namespace
}  // namespace zelmor::testing

/*
 * Opens the close question, the double VPN dialog, the IP check and the command palette one after
 * another with marked texts loaded, and checks after each opening that what the overlay shows
 * carries a mark or is on a list of allowed literals and data. The single test walks its states in
 * a fixed order, because they share one controller and the stored protocol settings. Each step
 * closes its overlay before the next one opens, and the connection is made only before the second
 * IP check, so the palette is checked after it.
 */
#include <gtest/gtest.h>

#include "core/vpn/protocol_settings.h"
#include "tests/ui/desktop/dialogs/dialogs_fixture.h"
#include "tests/ui/desktop/marked_texts.h"
#include "ui/desktop/command_palette.h"
#include "ui/desktop/dialogs/close_choice.h"
#include "ui/desktop/dialogs/double_vpn.h"
#include "ui/desktop/dialogs/ip_check.h"
#include "ui/widgets/country_name.h"

namespace zelmor::testing {
namespace {

// The dialogs and the palette in a language whose every text is marked: whatever they show
// without a mark is one of their own literals or data.
class DialogTextsTest : public DialogsFixture {
protected:
  void SetUp() override {
    DialogsFixture::SetUp();
    // The base has just loaded the English strings, so the marked ones must come after it or they
    // would be replaced.
    MarkedTexts::load(QDir(_dir.path()));
    list({server("de-1", "Berlin", {"vless", "awg"}, "DE"),
          server("se-1", "Stockholm", {"vless", "awg"}, "SE"),
          server("fi-1", "Helsinki", {"vless", "awg"}, "FI")});
    // The list has to stand first, since measure probes the servers of the catalog.
    measure({{"de-1", 40}, {"se-1", 30}, {"fi-1", 50}});
    // A country whose flag does not ship is shown by the code it came with.
    for (const ServerPtr& each : ServerCatalog::servers())
      _allowed << each->cityName() << each->location << countryName(each->country);
    _allowed << QStringLiteral("198.51.100.4") << QStringLiteral("Home Net") << QStringLiteral("Leipzig");
  }

  void TearDown() override {
    closeOverlay();
    DialogsFixture::TearDown();
    Strings::resetForTesting();
  }

  void expectMarked(const char* state) {
    SCOPED_TRACE(state);
    DesktopOverlay* layer = overlay();
    ASSERT_NE(layer, nullptr);
    MarkedTexts::expectMarked(*layer, _allowed);
  }
  // Without an open overlay this returns before press, which needs a focused widget. The second of
  // virtual time lets the fade run out before the next overlay opens.
  void closeOverlay() {
    if (!overlay()) return;
    press(Qt::Key_Escape);
    advance(std::chrono::seconds(1));
  }

  // The views' literals, longest first, and the data they show.
  QStringList _allowed = {QStringLiteral("Alt+Enter"), QStringLiteral("Zelmor"), QStringLiteral("Enter"),
                          QStringLiteral("Esc"),       QStringLiteral(" — "),    QStringLiteral("↑↓"),
                          QStringLiteral("↵")};
  // Probes stay here past their step, so every dialog task pushed has an owner until the fixture
  // object is destroyed, which is after TearDown.
  std::vector<std::unique_ptr<TaskProbe<>>> _open;
};

TEST_F(DialogTextsTest, EveryTextOfTheDialogsAndThePaletteComesFromTheTexts) {
  for (int page = 1; page <= 6; ++page)
    _allowed.prepend(QStringLiteral("Ctrl+%1").arg(page));
  Region::setHomeInfo(
      info("198.51.100.4", QStringLiteral("Leipzig"), std::nullopt, QStringLiteral("Home Net")));

  auto answer = std::make_unique<TaskProbe<std::optional<bool>>>(askCloseChoice(_root));
  expectMarked("close question");
  closeOverlay();

  _open.push_back(std::make_unique<TaskProbe<>>(showDoubleVpn(_root, controller())));
  expectMarked("double VPN off");
  closeOverlay();
  // The dialog takes its start values from the store when it opens, so each state is set while no
  // dialog is up.
  ProtocolSettings::setDoubleHop(true);
  ProtocolSettings::setEntryLocation(byHost(QStringLiteral("se-1"))->location);
  _open.push_back(std::make_unique<TaskProbe<>>(showDoubleVpn(_root, controller())));
  expectMarked("double VPN on");
  closeOverlay();
  ProtocolSettings::setMode(ConnectionMode::ghost);
  _open.push_back(std::make_unique<TaskProbe<>>(showDoubleVpn(_root, controller())));
  expectMarked("double VPN in ghost");
  closeOverlay();
  ProtocolSettings::setMode(ConnectionMode::automatic);
  ProtocolSettings::setDoubleHop(false);

  _open.push_back(std::make_unique<TaskProbe<>>(showIpCheck(_root, controller())));
  expectMarked("IP check, exposed");
  closeOverlay();
  service({Start::ok()});
  connectToEnd(byHost(QStringLiteral("de-1")));
  _open.push_back(std::make_unique<TaskProbe<>>(showIpCheck(_root, controller())));
  expectMarked("IP check, protected before the exit lookup");
  closeOverlay();

  // The queries include a listed city in lower case and a text that matches none of the three
  // servers.
  for (const char* query : {"", "stockholm", "zzz"}) {
    _open.push_back(std::make_unique<TaskProbe<>>(showCommandPalette(_root)));
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(query));
    expectMarked(query);
    closeOverlay();
  }
}

}  // namespace
}  // namespace zelmor::testing

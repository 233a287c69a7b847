#include <gtest/gtest.h>

#include "core/desktop_settings.h"
#include "l10n/strings.h"
#include "tests/ui/desktop/home/home_fixture.h"
#include "tests/ui/desktop/marked_texts.h"
#include "ui/desktop/desktop_state.h"

namespace zelmor::testing {
namespace {

// The home page and the flyout in a language whose every text is marked: whatever they show
// without a mark must be one of their own literals or data.
class HomeTextsTest : public HomeFixture {
protected:
  void SetUp() override {
    HomeFixture::SetUp();
    MarkedTexts::load(QDir(_dir.path()));
    list({server("de-1", "Berlin", {"vless"}, "DE")});
    Region::setHomeInfo(
        ConnectionInfo{QStringLiteral("198.51.100.4"), QStringLiteral("Berlin"), {}, {}, {}, {}, {}});
  }

  void TearDown() override {
    HomeFixture::TearDown();
    Strings::resetForTesting();
  }

  // Checks the texts of both views in the state at hand.
  void expectMarked(const char* state) {
    SCOPED_TRACE(state);
    const ServerPtr berlin = byHost(QStringLiteral("de-1"));
    // The views' literals and the data they show.
    const QStringList allowed = {QStringLiteral("Ctrl+R"),
                                 QStringLiteral("Alt+S"),
                                 QStringLiteral("Enter"),
                                 QStringLiteral("Zelmor"),
                                 QStringLiteral("Wi-Fi"),
                                 QStringLiteral("IP"),
                                 DesktopSettings::hotkeyLabel(),
                                 berlin->cityName(),
                                 berlin->location,
                                 QStringLiteral("DE")};
    MarkedTexts::expectMarked(shownTexts(page()) + shownTexts(flyout()), allowed);
  }
};

TEST_F(HomeTextsTest, EveryShownTextComesFromTheTextsButTheLiteralsAndData) {
  page();
  flyout();
  expectMarked("idle");
  connectToEnd();  // no service answers
  ASSERT_EQ(controller().lastFailure(), ConnectFailure::permissionDenied);
  expectMarked("service down");

  // One server: one failed start ends the run.
  service({Start::error(), Start::staysConnecting(), Start::ok()});
  connectToEnd();
  ASSERT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  expectMarked("blocked");

  TaskProbe<> run(controller().connect());
  settle();
  ASSERT_TRUE(controller().busy());
  expectMarked("connecting");
  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done() && run.done(); }));

  connectToEnd();
  ASSERT_TRUE(tunnelUp(controller()));
  expectMarked("connected, before the exit lookup");
  LiveExit::setInfo(ConnectionInfo{QStringLiteral("203.0.113.9"), {}, {}, {}, {}, {}, {}});
  expectMarked("connected");
}

}  // namespace
}  // namespace zelmor::testing

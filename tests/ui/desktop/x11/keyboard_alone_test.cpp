// The real `zelmor_vpn` on the test's X display, against the demo world and a `brenvik run`,
// driven by the keyboard alone: the command palette connects to a city, then to another through
// ghost; Alt+F4 asks the close question, which Esc dismisses and Enter answers.
#include <gtest/gtest.h>

#include "tests/ui/desktop/x11/desktop_launch_fixture.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class KeyboardAlone : public DesktopLaunch {
protected:
  void SetUp() override {
    DesktopLaunch::SetUp();
    startWorld();
  }

  // Alt+F4, and the question's dim over the window.
  bool closeAsks(xcb_window_t window) {
    const double before = brightness(window);
    key("alt+F4");
    return before > 0 && runUntil([&] { return brightness(window) < before * 0.8; }, 20s);
  }
};

TEST_F(KeyboardAlone, ThePaletteConnectsByCityThenThroughGhostAndTheCloseQuestionAnswersByKeys) {
  const std::optional<xcb_window_t> window = launchApp();
  ASSERT_TRUE(window) << "no active 1200 x 780 window";
  // The start's sync has put the list in place: the palette has its servers.
  ASSERT_TRUE(runUntil([&] { return stored().contains("servers.list"); }, 60s));

  key("ctrl+k");
  type("stockholm");
  key("Return");
  ASSERT_TRUE(runUntil([&] { return runEnds() == 1 || _app.state() == QProcess::NotRunning; }, 240s))
      << appLog().toStdString();
  QStringList runs = runLines();
  ASSERT_EQ(runs.size(), 1) << appLog().toStdString();
  EXPECT_TRUE(runs[0].contains(QStringLiteral("▶ RUN source=button mode=auto "))) << runs[0].toStdString();
  EXPECT_TRUE(runs[0].contains(QStringLiteral(" pick=sto1.demo.zelmor.example "))) << runs[0].toStdString();
  EXPECT_TRUE(runUntil([&] { return preference("servers.choice") == "city"; }))
      << preference("servers.choice").dump();

  key("ctrl+k");
  type("helsinki");
  key("alt+Return");
  ASSERT_TRUE(runUntil([&] { return runEnds() == 2 || _app.state() == QProcess::NotRunning; }, 240s))
      << appLog().toStdString();
  runs = runLines();
  ASSERT_EQ(runs.size(), 2) << appLog().toStdString();
  EXPECT_TRUE(runs[1].contains(QStringLiteral(" mode=ghost "))) << runs[1].toStdString();
  EXPECT_TRUE(runs[1].contains(QStringLiteral(" pick=hel1.demo.zelmor.example "))) << runs[1].toStdString();
  EXPECT_EQ(preference("protocols.mode"), "ghost");

  // Esc dismisses the question: the window stays and nothing is stored.
  const double undimmed = brightness(*window);
  ASSERT_TRUE(closeAsks(*window)) << "Alt+F4 dims the window for the question";
  key("Escape");
  ASSERT_TRUE(runUntil([&] { return brightness(*window) > undimmed * 0.95; }, 20s));
  EXPECT_TRUE(_x.viewable(*window));
  EXPECT_TRUE(preference("desktop.closeAsked").is_null());
  EXPECT_TRUE(preference("desktop.closeToTray").is_null());

  // Enter answers it: to the tray, remembered.
  ASSERT_TRUE(closeAsks(*window));
  key("Return");
  ASSERT_TRUE(runUntil([&] { return !_x.viewable(*window); }, 20s));
  EXPECT_NE(_x.wmState(*window), 3u) << "hidden, not minimised";
  EXPECT_EQ(_app.state(), QProcess::Running);
  EXPECT_EQ(preference("desktop.closeAsked"), true);
  EXPECT_EQ(preference("desktop.closeToTray"), true);
  EXPECT_EQ(runLines().size(), 2) << "the ghost pick made exactly one run";
}

}  // namespace
}  // namespace zelmor::testing

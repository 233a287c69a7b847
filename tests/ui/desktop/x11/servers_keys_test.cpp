// The servers page of the real `zelmor_vpn` on the test's X display, against the demo world and a
// `brenvik run`, driven by the keyboard alone: Ctrl+2, Enter, Ctrl+D.
#include <gtest/gtest.h>

#include "tests/ui/desktop/x11/desktop_launch_fixture.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class ServersKeys : public DesktopLaunch {
protected:
  void SetUp() override {
    DesktopLaunch::SetUp();
    startWorld();
  }
};

TEST_F(ServersKeys, CtrlTwoEnterConnectsToTheInspectedServerAndCtrlDTogglesItsFavourite) {
  const std::optional<xcb_window_t> window =
      launchApp({{"desktop.closeAsked", true}, {"desktop.closeToTray", false}});
  ASSERT_TRUE(window) << "no active 1200 x 780 window";
  // The start's sync has put the list in place: the suggested server is there to inspect.
  ASSERT_TRUE(runUntil([&] { return stored().contains("servers.list"); }, 60s));

  key("ctrl+2");
  // The pages cross-fade before the new page takes the keyboard, and an Enter before that reaches
  // no binding: Enter again until the run has started.
  const auto started = [&] { return appLog().contains(QStringLiteral("▶ RUN source=button")); };
  ASSERT_TRUE(runUntil([&] {
    key("Return");
    return runUntil(started, 1s);
  }));
  ASSERT_TRUE(runUntil([&] { return appLog().contains(QStringLiteral("■ RUN END")); }, 240s))
      << appLog().toStdString();
  const QString log = appLog();
  EXPECT_TRUE(log.contains(QStringLiteral("▶ RUN source=button"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("■ RUN END CONNECTED"))) << log.toStdString();
  // A fresh start inspects the suggested server when there is one (else the first row): the run
  // picks it.
  const QRegularExpressionMatch run =
      QRegularExpression(QStringLiteral("▶ RUN source=button .* pick=(\\S+) suggested=(\\S+)")).match(log);
  ASSERT_TRUE(run.hasMatch()) << log.toStdString();
  EXPECT_NE(run.captured(1), QStringLiteral("-"));
  if (run.captured(2) != QStringLiteral("-")) {
    EXPECT_EQ(run.captured(1), run.captured(2));
  }
  ASSERT_TRUE(runUntil([&] { return stored().value("servers.choice", "") == "city"; }));
  const nlohmann::json recents = stored().value("servers.recents", nlohmann::json::array());
  ASSERT_FALSE(recents.empty());
  const std::string inspected = recents.front().get<std::string>();

  key("ctrl+d");
  ASSERT_TRUE(
      runUntil([&] { return stored().value("servers.favorites", nlohmann::json::array()).size() == 1; }));
  EXPECT_EQ(stored()["servers.favorites"], nlohmann::json::array({inspected})) << "the server in use";
  key("ctrl+d");
  ASSERT_TRUE(runUntil([&] { return stored().value("servers.favorites", nlohmann::json::array()).empty(); }));
}

}  // namespace
}  // namespace zelmor::testing

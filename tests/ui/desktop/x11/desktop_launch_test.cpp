// The real `zelmor_vpn` on the test's X display (openbox, trayer at the bottom), against the demo
// world and a `brenvik run` on one simulated machine: how a start in the tray and Alt+F4 behave
// for a user.
#include <gtest/gtest.h>

#include "tests/ui/desktop/x11/desktop_launch_fixture.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(DesktopLaunch, TrayStartStaysHiddenAndConnects) {
  startWorld();
  prefer({{"isOnboardingPassed", true}, {"privacyAnswered", true}, {"analyticsConsent", false}});
  launch({QStringLiteral("--tray")});
  // A run against the real world and service: its lines, or the app's end.
  ASSERT_TRUE(runUntil(
      [&] { return appLog().contains(QStringLiteral("■ RUN END")) || _app.state() == QProcess::NotRunning; },
      240s))
      << appLog().toStdString();
  const QString log = appLog();
  EXPECT_TRUE(log.contains(QStringLiteral("▶ RUN source=launch"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("■ RUN END CONNECTED"))) << log.toStdString();
  ASSERT_EQ(_app.state(), QProcess::Running);
  EXPECT_TRUE(pipeStatus().startsWith(QStringLiteral("connected"))) << pipeStatus().toStdString();
  EXPECT_TRUE(_x.viewableWindowsOf(_app.processId()).empty()) << "no window was mapped";
}

TEST_F(DesktopLaunch, ATrayStartBeforeOnboardingShowsTheWizardWindow) {
  startWorld();
  prefer({{"privacyAnswered", false}});
  launch({QStringLiteral("--tray")});
  const std::optional<xcb_window_t> wizard = windowOfSize(QSize(880, 580));
  ASSERT_TRUE(wizard) << "no 880 x 580 window";
  EXPECT_EQ(_x.title(*wizard), QStringLiteral("Zelmor VPN"));
  EXPECT_EQ(_x.normalHints(*wizard).maximum, QSize(880, 580));
}

// The home page's main button clicked on the screen, as a user does: a run from the button that
// ends connected, and a second click that disconnects.
TEST_F(DesktopLaunch, TheMainButtonClickedOnTheScreenConnectsAndASecondClickDisconnects) {
  startWorld();
  const std::optional<xcb_window_t> window = launchApp();
  ASSERT_TRUE(window) << "no active 1200 x 780 window";
  // The button ends the page's right column (372 wide, 58 high) inside the page's padding of 24,
  // above the 33 px status line.
  const QRect frame = _x.geometry(*window);
  const QPoint button(frame.right() + 1 - 24 - 372 / 2, frame.bottom() + 1 - 33 - 24 - 58 / 2);
  const auto click = [&] {
    return X11Observer::xdotool({QStringLiteral("mousemove"), QString::number(button.x()),
                                 QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1")});
  };
  // The start's sync has the server list first, so the page has its servers.
  ASSERT_TRUE(runUntil([&] { return appLog().contains(QStringLiteral("/config/list: 200")); }, 60s))
      << appLog().toStdString();
  ASSERT_EQ(click(), 0);
  ASSERT_TRUE(runUntil(
      [&] { return appLog().contains(QStringLiteral("■ RUN END")) || _app.state() == QProcess::NotRunning; },
      240s))
      << appLog().toStdString();
  const QString log = appLog();
  EXPECT_TRUE(log.contains(QStringLiteral("▶ RUN source=button"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("■ RUN END CONNECTED"))) << log.toStdString();
  EXPECT_TRUE(pipeStatus().startsWith(QStringLiteral("connected"))) << pipeStatus().toStdString();

  ASSERT_EQ(click(), 0);
  ASSERT_TRUE(runUntil([&] { return appLog().contains(QStringLiteral("disconnect (button)")); }, 60s))
      << appLog().toStdString();
  EXPECT_TRUE(runUntil([&] { return pipeStatus().startsWith(QStringLiteral("disconnected")); }, 60s))
      << pipeStatus().toStdString();
}

// The support page by keyboard in the real app: the ticket as the world received it.
TEST_F(DesktopLaunch, ASupportTicketByKeyboardReachesTheWorldWithTheStoredEmailTrimmed) {
  startWorld();
  const std::optional<xcb_window_t> window = launchApp({{"support.email", "  bar@example.org "}});
  ASSERT_TRUE(window) << "no active 1200 x 780 window";

  // The support page takes the keyboard into its message; Ctrl+Enter sends from there.
  key("ctrl+5");
  type("  Hello from the bar  ");
  key("ctrl+Return");
  std::vector<nlohmann::ordered_json> tickets;
  ASSERT_TRUE(runUntil([&] { return (tickets = supportTickets()).size() == 1; }, 60s))
      << appLog().toStdString();
  const nlohmann::ordered_json& ticket = tickets[0];
  std::vector<std::string> members;
  for (const auto& member : ticket.items())
    members.push_back(member.key());
  EXPECT_EQ(members,
            (std::vector<std::string>{"id", "reason", "message", "email", "language", "diagnostics"}));
  const QString id = QString::fromStdString(ticket.value("id", ""));
  EXPECT_TRUE(QRegularExpression(
                  QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                  .match(id)
                  .hasMatch())
      << id.toStdString();
  EXPECT_EQ(ticket.value("reason", ""), "wont_connect");
  EXPECT_EQ(ticket.value("message", ""), "Hello from the bar");
  EXPECT_EQ(ticket.value("email", ""), "bar@example.org");
  EXPECT_EQ(ticket.value("language", ""), "en");
  const QStringList diagnostics = QString::fromStdString(ticket.value("diagnostics", "")).split(u'\n');
  EXPECT_GE(diagnostics.size(), 7);
  EXPECT_LE(diagnostics.size(), 8);
  EXPECT_TRUE(diagnostics.first().startsWith(QStringLiteral("App: ")))
      << diagnostics.join(u'|').toStdString();
  EXPECT_TRUE(diagnostics.contains(QStringLiteral("Mode: auto, Double VPN off")));
  EXPECT_TRUE(diagnostics.contains(QStringLiteral("VPN: disconnected")));
  EXPECT_TRUE(diagnostics.contains(QStringLiteral("Server: none")));
  EXPECT_FALSE(diagnostics.join(u'\n').contains(QStringLiteral("Windows")));

  // A second message of the same visit is the same ticket, typed once the first was answered
  // (the answer clears the message).
  ASSERT_TRUE(runUntil([&] { return supportAnswers() == 1; })) << appLog().toStdString();
  type("And again");
  key("ctrl+Return");
  ASSERT_TRUE(runUntil([&] { return (tickets = supportTickets()).size() == 2; }, 60s));
  EXPECT_EQ(tickets[1].value("message", ""), "And again");
  EXPECT_EQ(QString::fromStdString(tickets[1].value("id", "")), id);
  EXPECT_TRUE(runUntil([&] { return preference("support.email") == "bar@example.org"; }))
      << preference("support.email").dump();
}

class DesktopLaunchAltF4 : public DesktopLaunch, public ::testing::WithParamInterface<bool> {};

// The choice was stored by the close question before: Alt+F4 hides to the tray or quits.
TEST_P(DesktopLaunchAltF4, FollowsTheStoredCloseChoice) {
  const bool closeToTray = GetParam();
  const std::optional<xcb_window_t> window = launchApp(
      {{"privacyAnswered", false}, {"desktop.closeAsked", true}, {"desktop.closeToTray", closeToTray}});
  ASSERT_TRUE(window) << "no active 1200 x 780 window";

  key("alt+F4");
  if (closeToTray) {
    ASSERT_TRUE(runUntil([&] { return !_x.viewable(*window); }));
    EXPECT_NE(_x.wmState(*window), 3u) << "hidden, not minimised";
    EXPECT_EQ(_app.state(), QProcess::Running);
  } else {
    ASSERT_TRUE(_app.waitForFinished(30'000));
    EXPECT_EQ(_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(_app.exitCode(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Choice, DesktopLaunchAltF4, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "CloseToTray" : "QuitOnClose");
                         });

}  // namespace
}  // namespace zelmor::testing

// Real `zelmor_vpn` processes on a private X desktop (Xvfb, openbox, trayer): what a second start
// does to the first instance's window, closing with Alt+F4, and what the window carries.
#include <gtest/gtest.h>

#include <QSet>
#include <memory>

#include "tests/runner/runner_home.h"
#include "tests/runner/x11_session.h"
#include "tests/ui/desktop/system/fake_portal.h"
#include "tests/ui/desktop/system/private_bus.h"

namespace zelmor::testing {
namespace {

// Serves both to find the app's windows and as the expected value of _NET_WM_NAME.
const QString title = QStringLiteral("Zelmor VPN");
constexpr std::chrono::milliseconds windowLimit{20000};

// One X session serves a whole suite, while GoogleTest builds a new fixture, and so a new
// RunnerHome, for each test. The home's destructor kills that test's processes, so their windows
// do not carry over into the next test on the shared display.
class DesktopRunnerX11 : public ::testing::Test {
protected:
  static void SetUpTestSuite() { _session = new X11Session(); }
  static void TearDownTestSuite() {
    delete _session;
    _session = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use a
    // probe without a display.
    if (_session->display().isEmpty()) GTEST_FAIL() << _session->problem().toStdString();
  }

  X11Probe& probe() { return _session->probe(); }
  // A display name that is not empty makes RunnerHome choose the xcb platform instead of
  // offscreen.
  QProcessEnvironment environment() const { return _home.environment(_session->display()); }

  // Waits until the first instance listens and its window exists (mapped or not): a request that
  // came earlier would be dropped.
  bool waitStarted(QProcess* first) {
    // Compared as a whole list, so the property must hold exactly this one process id. The title
    // alone would also match a window of another instance.
    const std::vector<uint32_t> pid{static_cast<uint32_t>(first->processId())};
    return _home.waitUntilListening(first) &&
           probe().waitFor(
               [&] {
                 for (const xcb_window_t window : probe().windowsTitled(title))
                   if (probe().cardinals(window, "_NET_WM_PID") == pid) return true;
                 return false;
               },
               windowLimit);
  }
  // Waits for the app's window to be mapped, and gives it.
  std::optional<xcb_window_t> shownWindow() {
    // The predicate assigns the result of each look, so after a timeout this still holds the last,
    // empty answer and callers can test it directly.
    std::optional<xcb_window_t> window;
    probe().waitFor([&] { return (window = probe().viewableWindowTitled(title)).has_value(); }, windowLimit);
    return window;
  }
  bool waitActive(xcb_window_t window) {
    return probe().waitFor([&] { return probe().viewable(window) && probe().activeWindow() == window; },
                           windowLimit);
  }
  // The active window as xdotool reports it.
  xcb_window_t xdotoolActive() const {
    // Output that is not a number converts to 0, which X reserves for no window, so a failed tool
    // call cannot equal a real window.
    return static_cast<xcb_window_t>(
        _session->runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
            .trimmed()
            .toULong());
  }
  // Blocks until the process has ended or was killed at the limit, so checks after it see what a
  // completed second start left behind.
  RunnerExit secondStart(const QStringList& arguments = {}) { return _home.run(arguments, environment()); }

  static inline X11Session* _session = nullptr;
  RunnerHome _home;
};

TEST_F(DesktopRunnerX11, ASecondStartShowsTheHiddenFirstAndRestoresItFromMinimised) {
  _home.writeOnboardedPreferences();
  QProcess* first = _home.start({QStringLiteral("--tray")}, environment());
  // The streamed message is evaluated only when the assertion fails. Then finish() waits for the
  // process, or kills it at the limit, so that its error output can be shown.
  ASSERT_TRUE(waitStarted(first)) << RunnerHome::finish(first).err.toStdString();
  EXPECT_FALSE(probe().viewableWindowTitled(title)) << "started in the tray, yet shown";

  // A start in the tray asks for nothing.
  const RunnerExit tray = secondStart({QStringLiteral("--tray")});
  ASSERT_TRUE(tray.finished);
  EXPECT_EQ(tray.exitCode, 0) << tray.err.toStdString();
  EXPECT_FALSE(probe().viewableWindowTitled(title));

  const RunnerExit plain = secondStart();
  ASSERT_TRUE(plain.finished);
  EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
  const std::optional<xcb_window_t> window = shownWindow();
  ASSERT_TRUE(window) << "the first instance's window was not shown";
  EXPECT_EQ(probe().size(*window), QSize(1200, 780));
  ASSERT_TRUE(waitActive(*window));
  EXPECT_EQ(xdotoolActive(), *window);
  // The window must belong to the first process: the second start hands over its request and exits
  // without leaving a window of its own.
  EXPECT_EQ(probe().cardinals(*window, "_NET_WM_PID"),
            std::vector<uint32_t>{static_cast<uint32_t>(first->processId())});

  // Minimised: the next start restores it.
  _session->runTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(*window)});
  // ICCCM numbers the iconic state 3 and the normal state 1. The wait matters because minimising
  // is asynchronous: without it the window could still be active when the next start runs, and the
  // restore check would pass with nothing restored.
  ASSERT_TRUE(probe().waitFor([&] { return probe().wmState(*window) == 3u; }, windowLimit))
      << "not minimised";
  const RunnerExit again = secondStart();
  ASSERT_TRUE(again.finished);
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  ASSERT_TRUE(waitActive(*window)) << "not restored";
  EXPECT_EQ(probe().wmState(*window), 1u);
  EXPECT_EQ(xdotoolActive(), *window);
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(DesktopRunnerX11, AfterTheFirstIsKilledTheNextStartInTheTrayTakesItsPlace) {
  _home.writeOnboardedPreferences();
  QProcess* killed = _home.start({QStringLiteral("--tray")}, environment());
  // Waiting for the socket is enough here, as no window is examined before the kill. It makes sure
  // the instance had fully taken the first role, so the next start really meets its leftovers.
  ASSERT_TRUE(_home.waitUntilListening(killed)) << RunnerHome::finish(killed).err.toStdString();
  killed->kill();
  ASSERT_TRUE(killed->waitForFinished(static_cast<int>(RunnerHome::runLimit.count())));

  QProcess* next = _home.start({QStringLiteral("--tray")}, environment());
  ASSERT_TRUE(waitStarted(next)) << RunnerHome::finish(next).err.toStdString();
  EXPECT_EQ(next->state(), QProcess::Running) << "the start in the tray ended as a second start";
  EXPECT_FALSE(probe().viewableWindowTitled(title));

  const RunnerExit plain = secondStart();
  ASSERT_TRUE(plain.finished);
  EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
  const std::optional<xcb_window_t> window = shownWindow();
  ASSERT_TRUE(window);
  // Compares with the id of the replacement, which shows that the plain start reached the new
  // first instance.
  EXPECT_EQ(probe().cardinals(*window, "_NET_WM_PID"),
            std::vector<uint32_t>{static_cast<uint32_t>(next->processId())});
  EXPECT_TRUE(waitActive(*window));
}

TEST_F(DesktopRunnerX11, AltF4WithAStoredQuitChoiceEndsTheProcessWithZero) {
  // The two extra members are appended to the onboarding preferences, so the choice is already
  // stored when the app starts.
  _home.writeOnboardedPreferences("\"desktop.closeAsked\": true, \"desktop.closeToTray\": false");
  QProcess* first = _home.start({}, environment());
  const std::optional<xcb_window_t> window = shownWindow();
  ASSERT_TRUE(window) << RunnerHome::finish(first).err.toStdString();
  // xdotool sends the keys to the focused window, so the app's window has to be active first.
  ASSERT_TRUE(waitActive(*window));
  _session->runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
  // finish() kills a process that outlives the limit, so the checks on finished and NormalExit are
  // what tell a real quit from that kill.
  const RunnerExit exit = RunnerHome::finish(first);
  ASSERT_TRUE(exit.finished) << "Alt+F4 did not end the app";
  EXPECT_EQ(exit.status, QProcess::NormalExit);
  EXPECT_EQ(exit.exitCode, 0);
}

TEST_F(DesktopRunnerX11, TheWindowCarriesTheTitleAndTheIconInSevenSizes) {
  _home.writeOnboardedPreferences();
  QProcess* first = _home.start({}, environment());
  const std::optional<xcb_window_t> window = shownWindow();
  ASSERT_TRUE(window) << RunnerHome::finish(first).err.toStdString();
  EXPECT_EQ(QString::fromUtf8(probe().property(*window, "_NET_WM_NAME")), title);
  // A set ignores order and repeats, yet a missing or an additional size still fails the
  // comparison below.
  QSet<int> sides;
  for (const QSize& size : probe().iconSizes(*window)) {
    EXPECT_EQ(size.width(), size.height());
    sides.insert(size.width());
  }
  EXPECT_EQ(sides, QSet<int>({16, 24, 32, 48, 64, 128, 256}));
}

// Adds a parameter to the same fixture, so the TEST_P body can use its helpers and its session.
class DesktopRunnerX11Scheme : public DesktopRunnerX11, public ::testing::WithParamInterface<const char*> {};

TEST_P(DesktopRunnerX11Scheme, TheTitleBarVariantFollowsTheSystemScheme) {
  _home.writeOnboardedPreferences();
  QProcessEnvironment scheme = environment();
  // Has to come after environment(), which removes any ZELMOR_COLOR_SCHEME inherited from the
  // user's session.
  scheme.insert(QStringLiteral("ZELMOR_COLOR_SCHEME"), QString::fromLatin1(GetParam()));
  QProcess* first = _home.start({}, scheme);
  const std::optional<xcb_window_t> window = shownWindow();
  ASSERT_TRUE(window) << RunnerHome::finish(first).err.toStdString();
  EXPECT_EQ(probe().property(*window, "_GTK_THEME_VARIANT"), QByteArray(GetParam()));
}

TEST_F(DesktopRunnerX11, TheTitleBarVariantFollowsEachChangeOfTheSystemScheme) {
  // The desktop portal on a bus of the test's own, announcing the change as the real one does.
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  // Declared after the bus it connects to, so it is destroyed before that bus.
  FakePortal portal(bus.address());
  ASSERT_TRUE(portal.isServing());
  const QString appearance = QStringLiteral("org.freedesktop.appearance");
  const QString colorScheme = QStringLiteral("color-scheme");
  // Set before the app starts, so that its first read already finds a value. In the portal's
  // color-scheme setting 1 prefers dark and 2 prefers light.
  portal.set(appearance, colorScheme, QVariant(1u), false);

  _home.writeOnboardedPreferences();
  QProcessEnvironment session = environment();
  // Replaces the unreachable bus address that environment() puts in, the one change that lets this
  // run see a portal.
  session.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
  QProcess* first = _home.start({}, session);
  const std::optional<xcb_window_t> window = shownWindow();
  ASSERT_TRUE(window) << RunnerHome::finish(first).err.toStdString();
  // Polls up to the limit, since a change travels over the bus and through the app before it
  // reaches the window property.
  const auto variantIs = [&](const char* value) {
    return probe().waitFor([&] { return probe().property(*window, "_GTK_THEME_VARIANT") == value; },
                           windowLimit);
  };
  // Seeing dark first makes the later light a real change and not the starting value. Going back
  // to dark shows that more than one change is followed.
  EXPECT_TRUE(variantIs("dark"));
  portal.set(appearance, colorScheme, QVariant(2u));
  EXPECT_TRUE(variantIs("light"));
  portal.set(appearance, colorScheme, QVariant(1u));
  EXPECT_TRUE(variantIs("dark"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, DesktopRunnerX11Scheme, ::testing::Values("dark", "light"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // The parameter becomes part of the test name, so it may hold only
                           // letters, digits and underscores, and must be unique.
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace zelmor::testing

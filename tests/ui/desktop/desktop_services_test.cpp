/*
 * Checks the desktop services on the real tunnel and window controllers: hot key, tray icon and
 * menu, notices, log export, quit and update. A case calls service() first and then services(),
 * which builds the object once, puts recorders at its outer edges and starts it. It then presses
 * the recorded key, clicks a menu item or drops the tunnel, and reads _notices, _grabbed,
 * _releases and the connect log. Cases that quit also deliver the window's pending deletion and
 * clear Qt's request to end the loop, which would otherwise reach later tests.
 */
#include "ui/desktop/desktop_services.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include "core/config/remote_config.h"
#include "core/diagnostics/command_runner.h"
#include "core/diagnostics/file_manager.h"
#include "core/diagnostics/log_bundle.h"
#include "core/runtime/completion.h"
#include "core/update/app_update.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/system/tray_icon.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// The diagnostics bundle's commands, each answering at once; `hold` keeps the next one waiting
// until the test lets it go, so that an export can be caught while it runs.
class QuickCommands : public CommandRunner {
public:
  // The program's name is taken by value: the coroutine may wait at the gate, and a reference
  // could outlive the caller's string.
  QCoro::Task<CommandOutput> run(QString program, QStringList, std::chrono::milliseconds) override {
    if (hold) {
      // Cleared before the wait, so a single command is held and the rest of the bundle's commands
      // answer at once.
      hold = false;
      co_await wait(gate);
    }
    CommandOutput output;
    output.out = program.toUtf8() + " says nothing\n";
    co_return output;
  }

  // Set by a case just before the export it wants to catch; the export then stays unfinished until
  // the gate is completed.
  bool hold = false;
  std::shared_ptr<Completion<bool>> gate = Completion<bool>::make();
};

// The desktop services over the real controller on the fake tunnel service, the real window
// controller on an offscreen widget, a hot key layer and a notification server that record what
// they are given, and virtual time.
class DesktopServicesTest : public ConnectionFixture {
protected:
  // The window controller is set up before any services exist, because services() hands it to
  // them. The order within matters too: the tray and work area answers stand before init() uses
  // the window.
  void SetUp() override {
    ConnectionFixture::SetUp();
    AppUpdate::load();
    desktop().resetForTesting();
    desktop().trayAvailable = [] { return true; };
    desktop().workArea = [] { return QRect(0, 0, 1600, 1000); };
    _window = new QWidget();
    // Hidden after onboarding, as a start in the tray: the app is not active.
    desktop().init(_window, true, false);
    // Made here because the export writes its bundle into this folder, to which DESKTOP points.
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("desktop"))));
    LogBundle::setCommandRunnerForTesting(_commands);
    // Does nothing, so that a finished export opens no file manager on the machine that runs the
    // tests.
    FileManager::setShowForTesting([](const QString&) {});
  }

  // The services go before the window and its controller, which they were built on.
  void TearDown() override {
    if (_services) {
      // Lets tasks that are still under way run out while the services they belong to exist.
      advance(3min);
      _services.reset();
    }
    desktop().resetForTesting();
    // After a quit the pointer is already null, and deleting null does nothing; otherwise this is
    // the window's end.
    delete _window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LogBundle::resetForTesting();
    FileManager::setShowForTesting({});
    AppUpdate::resetForTesting();
    ConnectionFixture::TearDown();
  }

  static DesktopWindow& desktop() { return DesktopWindow::instance(); }

  // A quit asks the event loop to end, and Qt keeps that request until the application's own
  // loop ran: one short run of it lets later tests' local loops work again.
  static void forgetTheQuit() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }

  // Built on the first call and then handed out again, so a case can prepare settings or an offer
  // before that call and use the function freely afterwards. After _services.reset() the next call
  // builds a new set, which is how a restart is played.
  DesktopServices& services(bool start = true) {
    if (!_services) {
      _services = std::make_unique<DesktopServices>(controller(), desktop());
      // Read anew at each question, so a case can flip _active halfway through.
      _services->appActiveSource = [this] { return _active; };
      _services->noticeSink = [this](DesktopServices::Notice notice) {
        _notices.push_back(std::move(notice));
      };
      // Keeps the key and its callback and reports success. The callback is what pressHotKey()
      // calls in place of a real key press.
      _services->grabHotKey = [this](const HotKey& key, std::function<void()> pressed) {
        _grabbed.push_back(key);
        _press = std::move(pressed);
        return true;
      };
      // Dropping the callback makes a press after the release fail in pressHotKey() instead of
      // reaching services that let the key go.
      _services->releaseHotKey = [this] {
        ++_releases;
        _press = {};
      };
      if (start) {
        TaskProbe<> started(_services->start());
        settle();
        // The start has to finish without any time passing. An EXPECT, because ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(started.done());
      }
    }
    return *_services;
  }

  // For the ways of switching that can be waited for; a menu click returns at once and its cases
  // wait for the tunnel's state instead.
  void toggleToEnd(const QString& source) {
    TaskProbe<> run(services().toggle(source));
    ASSERT_TRUE(runUntil([&] { return run.done(); }));
  }

  // A press of the hot key, run to its end.
  void pressHotKey() {
    // An empty function would throw when called; this gives a plain test failure instead.
    ASSERT_TRUE(_press);
    _press();
    // The press returns before its run has ended, so time is moved on for it.
    advance(30s);
  }

  static int runsFrom(const QString& source) {
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  // Returns copies: a notice's button can add further notices, and references into the growing
  // vector would not survive that.
  std::vector<DesktopServices::Notice> noticesTitled(const QString& title) const {
    std::vector<DesktopServices::Notice> found;
    for (const DesktopServices::Notice& notice : _notices)
      if (notice.title == title) found.push_back(notice);
    return found;
  }

  // An update required by the cached offer (the app's build is below its minimum).
  static void requireAnUpdate() {
    // The app's build 250 is below the 300 asked for, which makes the update required. Called
    // before services(), so they start with that state.
    Preferences::setText(QStringLiteral("remoteConfig"),
                         QStringLiteral(R"({"update":{"windows":{"latestBuild":400,"minBuild":300}}})"));
    // The configuration is read first and the update state second, since the latter takes its
    // offer from the former.
    RemoteConfig::load();
    AppUpdate::load();
  }

  // Deleted by a quit, else by TearDown.
  QPointer<QWidget> _window;
  std::unique_ptr<DesktopServices> _services;
  // What the services are told when they ask whether the user is looking at the app.
  bool _active = false;
  std::vector<DesktopServices::Notice> _notices;
  std::vector<HotKey> _grabbed;
  std::function<void()> _press;
  // Counts releases rather than keeping a flag, so a case can tell one release from two.
  int _releases = 0;
  std::shared_ptr<QuickCommands> _commands = std::make_shared<QuickCommands>();
  // Set while the fixture is constructed, ahead of SetUp, which makes the folder.
  ScopedEnv _desktopFolder{"DESKTOP", _dir.filePath(QStringLiteral("desktop")).toUtf8()};
};

class DesktopServicesToggleTest : public DesktopServicesTest,
                                  public ::testing::WithParamInterface<const char*> {};

// A press or click must not be lost without a word: the window comes up with the required update
// instead of a connection starting behind it.
TEST_P(DesktopServicesToggleTest, WhileAnUpdateIsRequiredTheWindowIsShownAndNothingRuns) {
  const QString source = QString::fromLatin1(GetParam());
  service({Start::ok()});
  requireAnUpdate();
  ASSERT_TRUE(AppUpdate::isRequired());
  services();
  ASSERT_FALSE(_window->isVisible());
  toggleToEnd(source);
  // Time enough for a run to show up in the log, so the zero below means that none was started.
  advance(30s);
  EXPECT_TRUE(_window->isVisible());
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  EXPECT_EQ(runsFrom(source), 0);
  EXPECT_TRUE(_service->startRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, DesktopServicesToggleTest, ::testing::Values("hotkey", "tray"));

// One key does both: the first press finds the tunnel down and connects, the second finds it up
// and disconnects.
TEST_F(DesktopServicesTest, TheHotKeyConnectsThenDisconnectsWithItsSourceAndNoDropNotice) {
  service({Start::ok()});
  services();
  ASSERT_EQ(_grabbed.size(), 1u);
  const std::optional<HotKey> expected = HotKey::parse(QStringLiteral("ctrl+alt+z"));
  // The key that holds when the user has set none.
  EXPECT_TRUE(_grabbed[0].sameKeyAs(*expected));
  EXPECT_TRUE(services().hotKeyGrabbed());

  pressHotKey();
  EXPECT_EQ(runsFrom(QStringLiteral("hotkey")), 1);
  ASSERT_TRUE(tunnelUp(controller()));
  pressHotKey();
  EXPECT_TRUE(connectLines().contains(QStringLiteral("disconnect (hotkey)")));
  EXPECT_EQ(controller().status().state, TunnelState::disconnected);
  // A stop with a known source is the user's own, so it must not be reported as a dropped tunnel.
  EXPECT_TRUE(_notices.empty()) << "the user asked for it";
}

TEST_F(DesktopServicesTest, ANewHotKeySettingLetsTheOldKeyGoAndOneThatDoesNotParseLeavesNone) {
  service();
  services();
  ASSERT_EQ(_grabbed.size(), 1u);
  DesktopSettings::setHotkey(QStringLiteral("win+shift+0"));
  TaskProbe<bool> second(services().registerHotKey());
  settle();
  ASSERT_TRUE(second.done());
  EXPECT_TRUE(*second.value());
  // The old key was let go once; without that, it would go on switching the tunnel beside the new
  // one.
  EXPECT_EQ(_releases, 1);
  ASSERT_EQ(_grabbed.size(), 2u);
  EXPECT_TRUE(_grabbed[1].meta && _grabbed[1].shift && !_grabbed[1].control);
  EXPECT_EQ(_grabbed[1].usage, 0x00070027u);

  // A setting that cannot be parsed as a hot key: registering has to fail, yet the key held so far
  // goes all the same.
  DesktopSettings::setHotkey(QStringLiteral("ctrl+f5"));
  TaskProbe<bool> third(services().registerHotKey());
  settle();
  EXPECT_FALSE(*third.value());
  EXPECT_EQ(_releases, 2) << "the last key went";
  // Still two: nothing was grabbed for the setting that did not parse.
  EXPECT_EQ(_grabbed.size(), 2u);
  EXPECT_FALSE(services().hotKeyGrabbed());
  ASSERT_TRUE(services().hotKey());
  EXPECT_EQ(services().hotKey()->identifier, _grabbed[1].identifier) << "kept to let it go again";
}

// Who is looking when the service drops the tunnel.
struct DropRow {
  const char* name;
  bool active;  // the app window is shown and focused
  bool flyout;  // the tray flyout is open instead (the real window rule)
  bool noticed;
};

class DesktopServicesDropTest : public DesktopServicesTest, public ::testing::WithParamInterface<DropRow> {};

// The tunnel goes down without the user's doing. A notice is for someone who is not looking at the
// app window; an open flyout does not count as looking.
TEST_P(DesktopServicesDropTest, ADropTheUserDidNotAskForIsNoticedOnlyWhileTheAppIsNotActive) {
  const DropRow& row = GetParam();
  // The second answer is for the connect that the notice's button sets off.
  service({Start::ok(), Start::ok()});
  services();
  if (row.flyout) {
    // Without a source of their own the services judge by the real window, which is in flyout mode
    // after the next line.
    services().appActiveSource = {};
    desktop().showFlyout();
    ASSERT_EQ(desktop().mode(), WindowMode::flyout);
  }
  _active = row.active;
  connectToEnd();
  ASSERT_TRUE(tunnelUp(controller()));
  _service->dropTunnel();
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::disconnected; }));
  // Gives a second or a wrong notice time to appear before they are counted.
  advance(5s);
  const auto dropped = noticesTitled(L10n::desktopNotifyDroppedTitle());
  ASSERT_EQ(dropped.size(), row.noticed ? 1u : 0u) << row.name;
  EXPECT_EQ(_notices.size(), dropped.size()) << "no other notice";
  // What follows tries out the notice itself, so it applies to the rows that have one.
  if (!row.noticed) return;

  const DesktopServices::Notice& notice = dropped.front();
  EXPECT_EQ(notice.body, L10n::desktopNotifyDroppedBody(QStringLiteral("Berlin")));
  EXPECT_EQ(notice.buttonLabel, L10n::vPNConnect());
  // Its body shows the app window.
  ASSERT_TRUE(notice.onBody);
  notice.onBody();
  EXPECT_TRUE(_window->isVisible());
  EXPECT_EQ(desktop().mode(), WindowMode::app);
  // Its button lets the system choose the server again and connects.
  controller().select(byHost(QStringLiteral("de-1")));
  ASSERT_TRUE(notice.onButton);
  notice.onButton();
  // Checked right after the click: the choice of de-1 is already gone before the run picks its
  // server.
  EXPECT_EQ(controller().selected(), nullptr);
  ASSERT_TRUE(runUntil([] { return runsFrom(QStringLiteral("notification")) == 1; }));
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
}

INSTANTIATE_TEST_SUITE_P(Watchers, DesktopServicesDropTest,
                         ::testing::Values(DropRow{"hidden", false, false, true},
                                           DropRow{"shown and focused", true, false, false},
                                           DropRow{"flyout open", false, true, true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Test names may hold letters, digits and underscores, so "flyout open"
                           // becomes "flyout_open".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// The same end state as a drop, reached through the menu. The difference lies in who asked, so no
// notice may come.
TEST_F(DesktopServicesTest, AStopThroughTheTrayMenuIsNoDrop) {
  service({Start::ok()});
  services();
  connectToEnd();
  services().onTrayMenuItemClick(QStringLiteral("toggle"));
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::disconnected; }));
  advance(5s);
  EXPECT_TRUE(connectLines().contains(QStringLiteral("disconnect (tray)")));
  EXPECT_TRUE(_notices.empty());
}

// The mode the user stored when the tunnel moves to another transport.
struct ReconnectRow {
  const char* name;
  ConnectionMode first;    // the mode of the first connection
  ConnectionMode second;   // the mode stored for the second
  bool firstAttemptFails;  // the second run's first attempt fails (auto then tries the next transport)
  bool noticed;
};

class DesktopServicesReconnectTest : public DesktopServicesTest,
                                     public ::testing::WithParamInterface<ReconnectRow> {};

// In automatic mode the app changes the transport by itself, so the user is told. Someone who
// chose another mode caused the change and needs no notice.
TEST_P(DesktopServicesReconnectTest, AnotherTransportIsNoticedOnlyInAutoAndAfterAnEarlierOne) {
  const ReconnectRow& row = GetParam();
  // In auto the second run's VLESS attempt fails, so it comes up over Hysteria 2; the failed
  // attempt leaves the tunnel down while the run is busy, which is no drop.
  if (row.firstAttemptFails)
    service({Start::ok(), Start::error(), Start::ok()});
  else
    service({Start::ok(), Start::ok()});
  ProtocolSettings::setMode(row.first);
  services();
  connectToEnd();
  // Holds in both rows: automatic begins with VLESS, and stealth uses it as well.
  ASSERT_EQ(controller().activeTransport(), Transport::vless);
  EXPECT_TRUE(_notices.empty()) << "the first connection has no earlier transport";

  ProtocolSettings::setMode(row.second);
  advance(2s);  // the new tunnel's start time differs from the old one's
  // Connects while the first tunnel is still up, so the run replaces it. The way down in between
  // must not be taken for a drop.
  connectToEnd();
  // Reached in two ways: by the failed VLESS attempt in the first row and by the turbo mode in the
  // second.
  ASSERT_EQ(controller().activeTransport(), Transport::hysteria2);
  advance(5s);
  const auto reconnected = noticesTitled(L10n::desktopNotifyReconnectedTitle());
  ASSERT_EQ(reconnected.size(), row.noticed ? 1u : 0u) << row.name;
  EXPECT_EQ(_notices.size(), reconnected.size())
      << "no drop notice during the run: "
      << (_notices.empty() ? std::string() : _notices[0].title.toStdString());
  if (!row.noticed) return;
  EXPECT_EQ(reconnected.front().body,
            L10n::desktopNotifyReconnectedBody(connection_mode::title(ConnectionMode::automatic),
                                               QStringLiteral("Berlin")));
  EXPECT_TRUE(reconnected.front().buttonLabel.isEmpty());
}

// Automatic twice with a failing first attempt gives a notice; stealth followed by turbo changes
// the transport too, but by the user's choice, and gives none.
INSTANTIATE_TEST_SUITE_P(Modes, DesktopServicesReconnectTest,
                         ::testing::Values(ReconnectRow{"auto", ConnectionMode::automatic,
                                                        ConnectionMode::automatic, true, true},
                                           ReconnectRow{"stealth_then_turbo", ConnectionMode::stealth,
                                                        ConnectionMode::turbo, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hint that closing leaves the app in the tray belongs to the first close ever. The stored
// flag has to be set even if the notice could not be shown, or it would be tried at each close.
TEST_F(DesktopServicesTest, TheFirstCloseToTheTrayEverIsToldOnceEvenWhenTheNoticeFails) {
  service();
  services();
  // The notification server fails: the flag is stored all the same.
  services().noticeSink = [this](DesktopServices::Notice notice) {
    _notices.push_back(std::move(notice));
    // Thrown after the notice was noted, so the case can count the attempt although it failed.
    throw std::runtime_error("no server");
  };
  desktop().showApp();
  TaskProbe<> first(desktop().close());
  settle();
  // The failing notice must not break off the close: it still finishes and hides the window.
  ASSERT_TRUE(first.done());
  EXPECT_FALSE(_window->isVisible());
  ASSERT_EQ(_notices.size(), 1u);
  EXPECT_EQ(_notices[0].title, L10n::desktopNotifyTrayTitle());
  EXPECT_EQ(_notices[0].body, L10n::desktopNotifyTrayBody());
  EXPECT_TRUE(_notices[0].buttonLabel.isEmpty()) << "no taskbar settings page to open here";
  EXPECT_TRUE(DesktopSettings::trayToldOnce());

  desktop().showApp();
  TaskProbe<> second(desktop().close());
  settle();
  // Still the one from the first close: the failed attempt is not made up for.
  EXPECT_EQ(_notices.size(), 1u);

  // After a restart: the stored flag holds.
  _services.reset();
  // Forgets the settings in memory and reads them from storage, as a new process would.
  DesktopSettings::resetForTesting();
  DesktopSettings::load();
  // Builds a new set with the fixture's own recorder, so a notice would be counted without
  // throwing.
  services();
  desktop().showApp();
  TaskProbe<> third(desktop().close());
  settle();
  EXPECT_EQ(_notices.size(), 1u);
}

// While an export runs, a second request is turned away at once, without a bundle, a notice or a
// change of the exporting state.
TEST_F(DesktopServicesTest, TwoExportsAtOnceMakeOneBundleAndTheSecondGetsNull) {
  service();
  services();
  QSignalSpy exporting(&services(), &DesktopServices::exportingChanged);
  // Holds the export at its first command, so the second request below truly falls within it.
  _commands->hold = true;
  TaskProbe<std::optional<QString>> first(services().exportLogs());
  settle();
  ASSERT_FALSE(first.done());
  EXPECT_TRUE(services().exporting());
  TaskProbe<std::optional<QString>> second(services().exportLogs());
  // No settling in between: the refusal has to come within the call itself.
  ASSERT_TRUE(second.done()) << "at once";
  EXPECT_FALSE(second.value()->has_value());

  _commands->gate->complete(true);
  ASSERT_TRUE(runUntil([&] { return first.done(); }));
  ASSERT_FALSE(first.failed());
  ASSERT_TRUE(first.value()->has_value());
  // Two steps: the probe's result, and the optional path inside it, both checked above.
  const QString path = **first.value();
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(QDir(_dir.filePath(QStringLiteral("desktop"))).entryList(QDir::Files).size(), 1);
  EXPECT_FALSE(services().exporting());
  // One change to true and one to false; the refused export added none.
  ASSERT_EQ(exporting.size(), 2);
  EXPECT_TRUE(exporting[0][0].toBool());
  EXPECT_FALSE(exporting[1][0].toBool());

  ASSERT_EQ(_notices.size(), 1u);
  EXPECT_EQ(_notices[0].title, L10n::desktopLogsTitle());
  EXPECT_EQ(_notices[0].body, L10n::desktopLogsSaved(QFileInfo(path).fileName()));
  EXPECT_TRUE(_notices[0].buttonLabel.isEmpty());
}

TEST_F(DesktopServicesTest, AFailedExportIsToldAndTheNextOneRuns) {
  service();
  services();
  // Another export of the bundle is under way: this one gets nothing.
  _commands->hold = true;
  // Started past the services, so they do not know of it. Their own export is then refused by
  // LogBundle, and that counts as a failure the user is told of, unlike a second click on a
  // running export.
  TaskProbe<std::optional<QString>> other(LogBundle::exportBundle(controller()));
  settle();
  TaskProbe<std::optional<QString>> failed(services().exportLogs());
  ASSERT_TRUE(runUntil([&] { return failed.done(); }));
  EXPECT_FALSE(failed.value()->has_value());
  ASSERT_EQ(_notices.size(), 1u);
  EXPECT_EQ(_notices[0].body, L10n::desktopLogsFailed());
  // Back to false after the failure; were it left at true, the next export would be turned away.
  EXPECT_FALSE(services().exporting());
  _commands->gate->complete(true);
  ASSERT_TRUE(runUntil([&] { return other.done(); }));

  services().onTrayMenuItemClick(QStringLiteral("logs"));
  // True as soon as the click returns, which shows that the failed export left the way open.
  EXPECT_TRUE(services().exporting());
  ASSERT_TRUE(runUntil([&] { return !services().exporting(); }));
  ASSERT_EQ(_notices.size(), 2u);
  // A notice of another kind than the failure before, for the same menu item.
  EXPECT_NE(_notices[1].body, L10n::desktopLogsFailed());
}

// Icon, tip and the toggle's label all follow the tunnel's state, and the same toggle item
// connects or disconnects accordingly.
TEST_F(DesktopServicesTest, TheTrayFollowsTheTunnelAndItsMenuActs) {
  service({Start::ok()});
  services();
  TrayIcon* tray = services().trayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->currentIconPath(), TrayIcon::iconPath(false));
  EXPECT_EQ(tray->toolTip(), QStringLiteral("Zelmor · ") + L10n::desktopTrayNotProtected());
  // Checked for null first, because the next line uses it.
  ASSERT_NE(tray->actionFor(QStringLiteral("toggle")), nullptr);
  EXPECT_EQ(tray->actionFor(QStringLiteral("toggle"))->text(), L10n::vPNConnect());

  services().onTrayMenuItemClick(QStringLiteral("toggle"));
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
  EXPECT_EQ(runsFrom(QStringLiteral("tray")), 1);
  EXPECT_EQ(tray->currentIconPath(), TrayIcon::iconPath(true));
  EXPECT_EQ(tray->toolTip(),
            QStringLiteral("Zelmor · ") + L10n::desktopTrayProtected() + QStringLiteral(" · Berlin"));
  EXPECT_EQ(tray->actionFor(QStringLiteral("toggle"))->text(), L10n::vPNDisconnect());

  services().onTrayMenuItemClick(QStringLiteral("open"));
  EXPECT_TRUE(_window->isVisible());
  // An item name the services do not know has to be passed over without harm to what follows.
  services().onTrayMenuItemClick(QStringLiteral("bogus"));

  // A left click on the icon opens the flyout.
  emit tray->clicked();
  EXPECT_EQ(desktop().mode(), WindowMode::flyout);
}

// A tunnel that was already up when the app started: the controller has made no run and knows no
// server, so the tip ends after the word for protected.
TEST_F(DesktopServicesTest, ATunnelLeftUpWithNoServerKnownShowsNoCity) {
  service();
  // The fake service reports a tunnel before the client first asks, so no run is needed to bring
  // it up.
  _service->preset("connected");
  services();
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
  ASSERT_EQ(controller().activeServer(), nullptr);
  EXPECT_EQ(services().trayIcon()->toolTip(), QStringLiteral("Zelmor · ") + L10n::desktopTrayProtected());
}

// The quit takes the tunnel down first and disposes of the services after it. Since the stop is
// the user's wish, no notice may slip out on the way.
TEST_F(DesktopServicesTest, QuitDisconnectsWithItsSourceAndDisposesWithoutADropNotice) {
  service({Start::ok()});
  services();
  connectToEnd();
  // Connected before the click, so the signal is seen however early it comes.
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  services().onTrayMenuItemClick(QStringLiteral("quit"));
  ASSERT_TRUE(runUntil([&] { return finished.size() == 1; }));
  EXPECT_EQ(finished[0][0].toInt(), 0);
  EXPECT_TRUE(connectLines().contains(QStringLiteral("disconnect (quit)")));
  EXPECT_EQ(controller().status().state, TunnelState::disconnected);
  EXPECT_TRUE(_notices.empty());
  EXPECT_EQ(services().trayIcon(), nullptr) << "disposed";
  // At least one: the grabbed key has to be given back to the system, and a further release does
  // no harm to that.
  EXPECT_GE(_releases, 1) << "the hot key went";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(_window.isNull()) << "the quit let the window go";
  forgetTheQuit();
}

TEST_F(DesktopServicesTest, AQuitDuringARunThatHangsEndsAfterItsLimitAndTheServicesMayGo) {
  service({Start::neverAnswered()});
  services();
  TaskProbe<> run(controller().connect());
  advance(2s);
  ASSERT_TRUE(controller().busy());
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  TaskProbe<> quit(desktop().quit());
  // One millisecond short of the limit: the quit still waits for the disconnect, which waits for
  // the hanging run.
  advance(DesktopWindow::quitLimit - 1ms);
  EXPECT_TRUE(finished.isEmpty());
  advance(1ms);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_TRUE(quit.done());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(_window.isNull()) << "the quit let the window go";
  forgetTheQuit();
  // The root lets the services go while the disconnect still waits for the service.
  _services.reset();
  // The run ends after the services are gone, so nothing it does on the way out may still call
  // them.
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  advance(3min);
  EXPECT_TRUE(connectLines().contains(QStringLiteral("disconnect (quit) while connecting")));
}

// The update's states as they change while the app is or is not looked at.
TEST_F(DesktopServicesTest, AnUpdateTurningReadyIsNoticedOnceWhileTheAppIsNotActive) {
  service();
  services();
  // Leads up to ready through another state, so the next line is a real change.
  AppUpdate::setStateForTesting(UpdateState::downloading, 0.5);
  AppUpdate::setStateForTesting(UpdateState::ready, 1);
  // No change of state, so it must not bring a second notice.
  AppUpdate::setStateForTesting(UpdateState::ready, 1);  // the same state again
  auto ready = noticesTitled(L10n::updateNotifyTitle());
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].body, L10n::updateNotifyBody());
  EXPECT_EQ(ready[0].buttonLabel, L10n::updateRestart());
  EXPECT_TRUE(ready[0].onButton);

  // Ready again while the app is looked at: nothing.
  AppUpdate::setStateForTesting(UpdateState::failed);
  _active = true;
  // A real change again, from failed to ready, so the missing notice is due to _active and not to
  // an unchanged state.
  AppUpdate::setStateForTesting(UpdateState::ready, 1);
  EXPECT_EQ(noticesTitled(L10n::updateNotifyTitle()).size(), 1u);
  EXPECT_EQ(_notices.size(), 1u);
}

// An offer of build 400 from HTTPS, its installer served, and the installer's start recorded.
class DesktopServicesUpdateTest : public DesktopServicesTest {
protected:
  // Brings the update to the point where it is offered but not yet downloaded, and starts the
  // services last, so they begin with that state.
  void SetUp() override {
    DesktopServicesTest::SetUp();
    // Digest and size are taken from _installer, here 1004 bytes, so the served file fits its
    // offer.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(_installer, QCryptographicHash::Sha256).toHex());
    // Build 400 is newer than the app's 250, and a minBuild of 0 leaves the update optional, which
    // is why a notice is allowed.
    const QString offer =
        QStringLiteral(R"({"update":{"windows":{"latestBuild":400,"minBuild":0,"sha256":"%1",)"
                       R"("size":%2,"url":"https://dl.test/a/setup.exe"}}})")
            .arg(digest)
            .arg(_installer.size());
    _http->script(firstBase + QStringLiteral("/app"), {FakeHttpClient::answer(200, offer.toUtf8())});
    _http->script(QStringLiteral("https://dl.test/a"), {FakeHttpClient::answer(200, _installer)});
    AppUpdate::setClientFactoryForTesting([this] { return _http->lease(); });
    AppUpdate::setStarterForTesting([this](const QString& program, const QStringList&) {
      _started << program;
      return true;
    });
    // Forced, so the offer is fetched now. Waiting for it matters: AppUpdate::load() below has to
    // find the new configuration.
    TaskProbe<bool> fetched(RemoteConfig::refresh({.force = true}));
    ASSERT_TRUE(runUntil([&] { return fetched.done(); }));
    AppUpdate::load();
    ASSERT_EQ(AppUpdate::state(), UpdateState::available);
    service();
    services();
  }

  // The window went with the quit; Qt's request to end the loop is cleared for the next test.
  void afterTheQuit() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(_window.isNull());
    forgetTheQuit();
  }

  ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
  // Initialised with the fixture, so SetUp can already work out the digest from it.
  const QByteArray _installer = QByteArray(1000, 'i') + "#end";
  QStringList _started;
};

TEST_F(DesktopServicesUpdateTest, TheNoticesButtonStartsTheDownloadedInstallerAndQuits) {
  TaskProbe<bool> download(AppUpdate::download());
  ASSERT_TRUE(runUntil([&] { return download.done(); }));
  // True once the file has been fetched and accepted; the state it leads to sets off the notice
  // read below.
  ASSERT_TRUE(*download.value());
  const auto ready = noticesTitled(L10n::updateNotifyTitle());
  ASSERT_EQ(ready.size(), 1u);
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  // The button's work goes on after the call returns, so the case waits for the quit's signal.
  ready[0].onButton();
  ASSERT_TRUE(runUntil([&] { return finished.size() == 1; }));
  EXPECT_EQ(_started, QStringList{*AppUpdate::installerPath()});
  afterTheQuit();
}

// The same end as with the notice's button, but from an update that is merely offered: the
// download is part of the one call.
TEST_F(DesktopServicesUpdateTest, UpdateNowDownloadsFirstWhenTheUpdateIsNotReady) {
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  TaskProbe<> update(updateNow());
  ASSERT_TRUE(runUntil([&] { return finished.size() == 1; }));
  ASSERT_TRUE(AppUpdate::installerPath());
  EXPECT_EQ(_started, QStringList{*AppUpdate::installerPath()});
  afterTheQuit();
}

TEST_F(DesktopServicesUpdateTest, AnInstallerThatDoesNotStartKeepsTheAppRunning) {
  // Takes the place of the starter from SetUp, so the download succeeds and the start is what
  // fails.
  AppUpdate::setStarterForTesting([](const QString&, const QStringList&) { return false; });
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  TaskProbe<> update(updateNow());
  // Waits for the task and not for the quit's signal, which must not come here.
  ASSERT_TRUE(runUntil([&] { return update.done(); }));
  EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_FALSE(_window.isNull());
}

// With nothing on offer the call has to end by itself, neither waiting for a download nor
// quitting.
TEST_F(DesktopServicesTest, UpdateNowWithoutAnOfferDownloadsNothingAndStays) {
  service();
  services();
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  TaskProbe<> update(updateNow());
  ASSERT_TRUE(runUntil([&] { return update.done(); }));
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_FALSE(_window.isNull());
}

TEST_F(DesktopServicesTest, ARequiredUpdateTurningReadyIsNotNoticed) {
  service();
  // Before services(), so the update counts as required from their start.
  requireAnUpdate();
  services();
  // With _active false this change would bring a notice for an optional update; a required one has
  // its own screen in the window.
  AppUpdate::setStateForTesting(UpdateState::ready, 1);
  EXPECT_TRUE(_notices.empty());
}

}  // namespace
}  // namespace zelmor::testing

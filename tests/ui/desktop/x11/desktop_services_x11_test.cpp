// The desktop services on a real X display (openbox, trayer docked at the bottom, 24 px) and a
// notification server on the session bus: the tray icon docked in trayer and following the
// tunnel, its click and menu, the global hot key and the notices, over the real controller on the
// fake tunnel service and virtual time.
#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>

#include "core/config/remote_config.h"
#include "core/diagnostics/command_runner.h"
#include "core/diagnostics/file_manager.h"
#include "core/diagnostics/log_bundle.h"
#include "core/update/app_update.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/desktop/system/fake_notification_server.h"
#include "tests/ui/desktop/x11/x11_observer.h"
#include "tests/ui/run_until.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/system/tray_icon.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// The diagnostics bundle's commands, each answering at once.
class QuickCommands : public CommandRunner {
public:
  // Ignores the arguments and the time limit; the output names the program, so "ip" gives "ip says
  // nothing".
  QCoro::Task<CommandOutput> run(QString program, QStringList, std::chrono::milliseconds) override {
    CommandOutput output;
    output.out = program.toUtf8() + " says nothing\n";
    co_return output;
  }
};

// Two clocks meet here. The inherited runUntil() and advance() move virtual time, which drives the
// controller and its timers; waitFor() polls in real time for the X server and the bus. A test
// that crosses from one to the other, such as a key press that starts a connection, waits first
// with waitFor() and then with runUntil().
class DesktopServicesX11 : public ConnectionFixture {
protected:
  void SetUp() override {
    // A failed assertion here skips the test's body but not TearDown(), which therefore has to
    // cope with members that were never set.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_desktop";
    ASSERT_TRUE(_x.connected());
    ConnectionFixture::SetUp();
    AppUpdate::load();
    // The server is on the bus before the services start. It announces "actions", which the tests
    // of the notices' buttons rely on.
    _server = std::make_unique<FakeNotificationServer>(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
        QStringList{QStringLiteral("actions"), QStringLiteral("body")});
    ASSERT_TRUE(_server->isServing());
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("desktop"))));
    // The log export would otherwise run real programs, and showing its result would open a file
    // manager on the test's display.
    LogBundle::setCommandRunnerForTesting(std::make_shared<QuickCommands>());
    FileManager::setShowForTesting([](const QString&) {});
    // DesktopWindow is one instance for the whole process, so what an earlier test left in it is
    // cleared first.
    desktop().resetForTesting();
    // Held by a QPointer because a quit deletes the window itself; the pointer then turns null and
    // the delete in TearDown() does nothing.
    _window = new QWidget();
    // Hidden after onboarding, as a start in the tray.
    desktop().init(_window, true, false);
    _services = std::make_unique<DesktopServices>(controller(), desktop());
    TaskProbe<> started(_services->start());
    settle();
    // Each test begins with the start complete, so the tray icon and the hot key can be used at
    // once.
    ASSERT_TRUE(started.done());
  }

  void TearDown() override {
    // The X server outlives the test, so a button still held down there would carry over into the
    // next one.
    X11Observer::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    if (_services) {
      // Lets pending timers run out on virtual time while the services they may call still exist.
      advance(3min);
      // The services were built on the controller and the desktop, so they go before either is
      // reset.
      _services.reset();
    }
    desktop().resetForTesting();
    delete _window.data();
    // Deferred deletions are normally left to a running event loop; this carries them out now,
    // before the fixtures below them go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _server.reset();
    LogBundle::resetForTesting();
    FileManager::setShowForTesting({});
    AppUpdate::resetForTesting();
    ConnectionFixture::TearDown();
  }

  static DesktopWindow& desktop() { return DesktopWindow::instance(); }
  TrayIcon& tray() const { return *_services->trayIcon(); }

  // Waits in real time for what the X server or the bus brings (not on virtual time).
  static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    // The qualified name picks the real-time function; plain runUntil would be the fixture's own,
    // on virtual time.
    return ::zelmor::testing::runUntil(done, limit);
  }

  // The icon's window, docked: one of this process's windows shown inside trayer's strip at the
  // bottom of the screen.
  std::optional<xcb_window_t> dockedIcon() {
    std::optional<xcb_window_t> icon;
    waitFor([&] {
      // On the 1000 px high screen trayer's strip starts at 1000 - 24 = 976. An icon at top 976
      // with height 24 counts, while the flyout, with its top at 512, does not.
      for (const xcb_window_t window : _x.viewableWindowsOf(QCoreApplication::applicationPid(), QSize(1, 1)))
        if (const QRect bounds = _x.geometry(window); bounds.top() >= 1000 - 24 && bounds.height() <= 24)
          icon = window;
      return icon.has_value();
    });
    return icon;
  }

  // Moves the real pointer and clicks through the X server, so the event takes a user's way to the
  // icon. Buttons are X's numbers: 1 is left, 3 is right. The geometry is read anew each time, as
  // the tray may have moved the icon.
  bool click(xcb_window_t window, int button) {
    const QPoint centre = _x.geometry(window).center();
    return X11Observer::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                 QString::number(centre.y()), QStringLiteral("click"),
                                 QString::number(button)}) == 0;
  }

  // Opens the icon's menu with a right click and clicks the item of `key`.
  bool clickMenuItem(xcb_window_t icon, const QString& key) {
    QMenu* menu = tray().menu();
    // The item's place is only worth asking for once the menu is on the screen; before that the
    // click could land anywhere.
    if (!click(icon, 3) || !waitFor([&] { return menu->isVisible(); })) return false;
    // actionGeometry() is relative to the menu, while xdotool wants a place on the screen.
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(tray().actionFor(key)).center());
    return X11Observer::xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}) == 0;
  }

  // Counts distinct pixel values: a plain background gives 1, a drawn icon more.
  static int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
  }

  static int runsFrom(const QString& source) {
    // The space after the source ends the name, so "tray" does not also count a source that merely
    // begins with "tray".
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  // Connects or disconnects, depending on the state it finds, and waits only for the task to end.
  // Whether the tunnel is then up is for the caller to check.
  void toggleToEnd() {
    TaskProbe<> run(_services->toggle(QStringLiteral("tray")));
    ASSERT_TRUE(runUntil([&] { return run.done(); }));
  }

  // A quit asks the event loop to end, and Qt keeps that request until the application's own
  // loop ran: one short run of it lets later tests' local loops work again.
  static void forgetTheQuit() {
    // The timer fires only once exec() is running, so the exit reaches that loop and exec()
    // returns.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }

  X11Observer _x;
  std::unique_ptr<FakeNotificationServer> _server;
  QPointer<QWidget> _window;
  std::unique_ptr<DesktopServices> _services;
  // Set while the fixture is constructed, so before SetUp() starts anything that could read them.
  // The exported logs go to this DESKTOP folder, where a test counts the files.
  ScopedEnv _desktopFolder{"DESKTOP", _dir.filePath(QStringLiteral("desktop")).toUtf8()};
  ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
};

TEST_F(DesktopServicesX11, TheIconDocksInTrayerAndItsIconTooltipAndMenuFollowTheTunnel) {
  service({Start::ok()});
  const std::optional<xcb_window_t> icon = dockedIcon();
  ASSERT_TRUE(icon) << "no icon docked in the tray";
  const QString notProtected = QStringLiteral("Zelmor · ") + L10n::desktopTrayNotProtected();
  EXPECT_EQ(tray().systemTrayIcon()->toolTip(), notProtected);
  EXPECT_EQ(tray().currentIconPath(), TrayIcon::iconPath(false));
  EXPECT_EQ(tray().actionFor(QStringLiteral("toggle"))->text(), L10n::vPNConnect());
  // Once the icon is drawn (more than the tray's background).
  QImage off;
  // Docking comes before painting, so the first images can be empty or a single colour. Keeping
  // one of those as the "off" picture would make the comparisons below meaningless.
  ASSERT_TRUE(waitFor([&] {
    off = _x.image(*icon);
    return !off.isNull() && colours(off) > 1;
  }));

  toggleToEnd();
  ASSERT_TRUE(tunnelUp(controller()));
  EXPECT_EQ(tray().systemTrayIcon()->toolTip(),
            QStringLiteral("Zelmor · ") + L10n::desktopTrayProtected() + QStringLiteral(" · Berlin"));
  EXPECT_EQ(tray().currentIconPath(), TrayIcon::iconPath(true));
  EXPECT_EQ(tray().actionFor(QStringLiteral("toggle"))->text(), L10n::vPNDisconnect());
  // The tooltip and path above are the app's own state; this compares the pixels on the server,
  // which are repainted a little later.
  EXPECT_TRUE(waitFor([&] { return _x.image(*icon) != off; })) << "the docked icon shows the tunnel up";

  toggleToEnd();
  ASSERT_FALSE(tunnelUp(controller()));
  EXPECT_EQ(tray().systemTrayIcon()->toolTip(), notProtected);
  EXPECT_EQ(tray().actionFor(QStringLiteral("toggle"))->text(), L10n::vPNConnect());
  // Back to exactly the first picture, not merely to something other than the connected one.
  EXPECT_TRUE(waitFor([&] { return _x.image(*icon) == off; }));
  // The same window id means the icon was changed in place rather than taken out and docked again.
  EXPECT_EQ(dockedIcon(), icon) << "the same icon, still docked";
}

TEST_F(DesktopServicesX11, AClickOnTheIconShowsTheFlyoutAboveTheBottomTrayAndASecondClosesIt) {
  const std::optional<xcb_window_t> icon = dockedIcon();
  ASSERT_TRUE(icon);
  // winId() gives the native window its id, by which the X server is asked about it below.
  const auto window = static_cast<xcb_window_t>(_window->winId());
  ASSERT_TRUE(click(*icon, 1));
  // Place, visibility and focus must hold in the same poll. The flyout's bottom is at 512 + 452 =
  // 964, which leaves 12 px above the strip that starts at 976.
  ASSERT_TRUE(waitFor([&] {
    return _x.viewable(window) && _x.geometry(window) == QRect(1228, 512, 360, 452) &&
           _x.activeWindow() == window;
  })) << _x.geometry(window).x()
      << "," << _x.geometry(window).y();
  EXPECT_EQ(desktop().mode(), WindowMode::flyout);

  // The second click has to leave the flyout closed, and the mode goes back to the application's
  // although no window is shown.
  ASSERT_TRUE(click(*icon, 1));
  EXPECT_TRUE(waitFor([&] { return !_x.viewable(window); }));
  EXPECT_EQ(desktop().mode(), WindowMode::app);
}

TEST_F(DesktopServicesX11, TheHotKeyConnectsThenDisconnectsWithNoNotice) {
  service({Start::ok()});
  // Without the grab the keys would go to another window or nowhere, and the wait below would just
  // time out.
  ASSERT_TRUE(_services->hotKeyGrabbed());
  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")}), 0);
  // The key arrives from the X server in real time; the connection it starts then runs on virtual
  // time.
  ASSERT_TRUE(waitFor([] { return runsFrom(QStringLiteral("hotkey")) == 1; }));
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));

  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")}), 0);
  ASSERT_TRUE(waitFor([] { return connectLines().contains(QStringLiteral("disconnect (hotkey)")); }));
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::disconnected; }));
  // Gives a late notice its chance, so the empty list is not just a matter of looking too early.
  advance(30s);
  EXPECT_TRUE(_server->notifications().isEmpty()) << "the user asked for it";
}

TEST_F(DesktopServicesX11, ADropWhileHiddenReachesTheServerAndItsButtonConnectsAgain) {
  // Two starts are scripted: one for the first connection, one for the reconnect from the notice's
  // button.
  service({Start::ok(), Start::ok()});
  toggleToEnd();
  // Pins a server by hand, so that the null selection checked after the button shows a real
  // change.
  controller().select(controller().activeServer());
  // The tunnel ends from the service's side, with no disconnect asked for, which is what earns a
  // notice.
  _service->dropTunnel();
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::disconnected; }));
  ASSERT_TRUE(waitFor([&] { return _server->notifications().size() == 1; }));
  const FakeNotificationServer::Notification notice = _server->notifications().first();
  EXPECT_EQ(notice.appName, QStringLiteral("Zelmor VPN"));
  EXPECT_EQ(notice.summary, L10n::desktopNotifyDroppedTitle());
  ASSERT_TRUE(notice.actions.contains(QString::fromLatin1(DesktopServices::buttonKey)));

  _server->invokeAction(notice.id, QString::fromLatin1(DesktopServices::buttonKey));
  ASSERT_TRUE(waitFor([] { return runsFrom(QStringLiteral("notification")) == 1; }));
  EXPECT_EQ(controller().selected(), nullptr) << "the choice of server was cleared";
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
}

TEST_F(DesktopServicesX11, ADropWhileTheWindowIsShownAndFocusedGivesNoNotice) {
  service({Start::ok()});
  desktop().showApp();
  const auto window = static_cast<xcb_window_t>(_window->winId());
  // Both the focus and the visible state have to be there before the drop, since the same drop
  // with a hidden window gives a notice.
  ASSERT_TRUE(waitFor([&] { return _x.activeWindow() == window && desktop().visible(); }));
  toggleToEnd();
  _service->dropTunnel();
  ASSERT_TRUE(runUntil([&] { return controller().status().state == TunnelState::disconnected; }));
  advance(30s);
  EXPECT_TRUE(_server->notifications().isEmpty());
}

TEST_F(DesktopServicesX11, TheMenusItemsConnectDisconnectOpenTheWindowAndExportTheLogs) {
  service({Start::ok()});
  const std::optional<xcb_window_t> icon = dockedIcon();
  ASSERT_TRUE(icon);
  ASSERT_TRUE(clickMenuItem(*icon, QStringLiteral("toggle")));
  ASSERT_TRUE(waitFor([] { return runsFrom(QStringLiteral("tray")) == 1; }));
  // The item disconnects only once the tunnel is up, so the second click has to wait for that.
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
  ASSERT_TRUE(clickMenuItem(*icon, QStringLiteral("toggle")));
  ASSERT_TRUE(waitFor([] { return connectLines().contains(QStringLiteral("disconnect (tray)")); }));

  ASSERT_TRUE(clickMenuItem(*icon, QStringLiteral("logs")));
  // The export is seen running first; otherwise the next wait would pass before it had begun.
  ASSERT_TRUE(waitFor([&] { return _services->exporting(); }));
  ASSERT_TRUE(runUntil([&] { return !_services->exporting(); }));
  // The count covers the whole test, so this also shows that connecting and disconnecting from the
  // menu gave no notice.
  ASSERT_TRUE(waitFor([&] { return _server->notifications().size() == 1; }));
  EXPECT_EQ(_server->notifications().first().summary, L10n::desktopLogsTitle());
  EXPECT_EQ(QDir(_dir.filePath(QStringLiteral("desktop"))).entryList(QDir::Files).size(), 1);

  const auto window = static_cast<xcb_window_t>(_window->winId());
  ASSERT_TRUE(clickMenuItem(*icon, QStringLiteral("open")));
  EXPECT_TRUE(waitFor([&] {
    return _x.viewable(window) && _x.geometry(window).size() == DesktopWindow::appSize &&
           _x.activeWindow() == window;
  }));
  EXPECT_EQ(desktop().mode(), WindowMode::app);
}

TEST_F(DesktopServicesX11, AnUpdateTurningReadyWhileHiddenGivesOneNoticeWhoseButtonInstallsAndQuits) {
  // An offer of build 260 over HTTPS whose installer lies verified in the update folder already.
  const QByteArray installer(2000, 'i');
  ASSERT_TRUE(QDir().mkpath(AppUpdate::folder()));
  QFile file(AppUpdate::folder() + u'/' + AppUpdate::installerName(260));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(installer);
  // Closing writes out the buffered bytes, so whoever reads the file next sees all 2000.
  file.close();
  const QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
  _http->script(
      firstBase + QStringLiteral("/app"),
      {FakeHttpClient::answer(200, R"({"update":{"windows":{"latestBuild":260,"minBuild":0,"size":2000,)"
                                   R"("url":"https://dl.test/setup.exe","sha256":")" +
                                       digest + R"("}}})")});
  TaskProbe<bool> refreshed(RemoteConfig::refresh({.force = true}));
  ASSERT_TRUE(runUntil([&] { return refreshed.done(); }));
  QStringList installers;
  // Records the program instead of running it and reports success, as a started installer would.
  AppUpdate::setStarterForTesting([&installers](const QString& program, const QStringList&) {
    installers << program;
    return true;
  });
  // SetUp() loaded the update state before there was an offer or a file, so it is loaded once
  // more.
  AppUpdate::load();
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);

  TaskProbe<bool> ready(AppUpdate::download());
  ASSERT_TRUE(runUntil([&] { return ready.done(); }));
  ASSERT_EQ(AppUpdate::state(), UpdateState::ready);
  ASSERT_TRUE(waitFor([&] { return _server->notifications().size() == 1; }));
  const FakeNotificationServer::Notification notice = _server->notifications().first();
  EXPECT_EQ(notice.summary, L10n::updateNotifyTitle());
  ASSERT_TRUE(notice.actions.contains(QString::fromLatin1(DesktopServices::buttonKey)));
  // Time for a repeated notice to appear; the count must still be 1 after it.
  advance(30s);
  EXPECT_EQ(_server->notifications().size(), 1) << "one notice";

  _server->invokeAction(notice.id, QString::fromLatin1(DesktopServices::buttonKey));
  // The installer is started and then the app finishes, with exit code 0 as the signal's argument.
  ASSERT_TRUE(waitFor([&] { return installers.size() == 1; }));
  ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }));
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  forgetTheQuit();
}

TEST_F(DesktopServicesX11, QuitFromTheTrayMenuDisconnectsAndEndsWithExitCode0) {
  service({Start::ok()});
  // The tunnel is up before the quit, so there is something for it to disconnect.
  toggleToEnd();
  const std::optional<xcb_window_t> icon = dockedIcon();
  ASSERT_TRUE(icon);
  // Set up before the click, as a spy counts only the signals sent after it was made.
  QSignalSpy finished(&desktop(), &DesktopWindow::finished);
  ASSERT_TRUE(click(*icon, 3));
  QMenu* menu = tray().menu();
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); })) << "the menu popped up";
  const QPoint quit =
      menu->mapToGlobal(menu->actionGeometry(tray().actionFor(QStringLiteral("quit"))).center());
  ASSERT_EQ(X11Observer::xdotool({QStringLiteral("mousemove"), QString::number(quit.x()),
                                  QString::number(quit.y()), QStringLiteral("click"), QStringLiteral("1")}),
            0);
  ASSERT_TRUE(waitFor([] { return connectLines().contains(QStringLiteral("disconnect (quit)")); }));
  ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }));
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  // Read after the finished signal: by then the service itself has to report the tunnel down, not
  // just the log line.
  EXPECT_EQ(_service->state(), "disconnected") << "the tunnel was stopped before the window went";
  // The window is deleted later, not at once; without this step the pointer checked next would
  // still be set.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(_window.isNull()) << "the quit let the window go";
  forgetTheQuit();
}

}  // namespace
}  // namespace zelmor::testing

/*
 * Drives the whole desktop root over scripted HTTP answers, a fake tunnel service and virtual
 * time, and checks which runs, syncs, probes, firewall requests and screens follow from a change.
 * The fixture scripts its surroundings in SetUp, a case queues the tunnel's answers with
 * service(), start() builds the root, and settleStart() lets the start's own work end before the
 * case acts. Results are read from shared records: the connect log, the fake service's calls, the
 * sent addresses and the connector's attempts. A case whose root goes with a quit or a delete has
 * to set _app to null, because TearDown works through that pointer.
 */
#include "ui/desktop/desktop_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include "core/analytics/analytics.h"
#include "core/config/remote_config.h"
#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/server_sync.h"
#include "core/servers/latency_probe.h"
#include "core/split/split_tunneling.h"
#include "core/update/app_update.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/app_language.h"
#include "tests/core/platform/fake_tcp_connector.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/support/scoped_env.h"
#include "ui/app_theme.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/desktop/system/autostart.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/tray_flyout.h"
#include "ui/desktop/wizard/setup_wizard.h"
#include "ui/update_required_screen.h"
#include "ui/widgets/filled_button.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// The first answer scripted for the bare base address in SetUp; homeAnswer is the second, so the
// two are used up in that order.
const QByteArray registration = R"({"deviceId":"D-1","secret":"s-1"})";
const QByteArray homeAnswer = R"({"ip":"198.51.100.4","countryCode":"DE"})";

// Counts the refreshes a view below the root is told of.
class CountingView : public QLineEdit {
public:
  using QLineEdit::QLineEdit;
  // Goes up by one for a LanguageChange event. The cases expect the same step for a theme or split
  // change, so the root has to announce those with this event too.
  int refreshes = 0;

protected:
  // Counts first and then passes the event on, so the line edit still does its own work for it.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) ++refreshes;
    QLineEdit::changeEvent(event);
  }
};

// The desktop root in its window, on the real controller over the fake tunnel service, the
// scripted configuration API and virtual time.
class DesktopAppTest : public ConnectionFixture {
protected:
  // The base fixture comes first because it makes the keyring, the HTTP fake and the clock used
  // below. The rest has to stand before start(), since the root begins its sync and reads its
  // settings as soon as it exists.
  void SetUp() override {
    ConnectionFixture::SetUp();
    // Stored before DeviceIdentity::load() below, which is waited for on the spot and would find
    // no id otherwise.
    _keyring->values[QStringLiteral("device.installId")] =
        QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    QCoro::waitFor(DeviceIdentity::load());
    AppUpdate::load();
    // From here on the probes that follow a sync go to _tcp, whose attempts() the cases count; no
    // real connection is opened.
    LatencyProbe::setConnectorForTesting(_tcp);
    // The list itself is asked for at /config/list, the path that syncs() counts.
    _http->script(firstBase + QStringLiteral("/config"), {FakeHttpClient::answer(200, listText())});
    _http->script(firstBase + QStringLiteral("/device"), {FakeHttpClient::answer(500)});
    _http->script(firstBase,
                  {FakeHttpClient::answer(200, registration), FakeHttpClient::answer(200, homeAnswer)});
    DesktopWindow::instance().resetForTesting();
    // Fixed answers in place of the machine's own tray and screen, so a start in the tray can hide
    // the window and the window gets the same room wherever the tests run.
    DesktopWindow::instance().trayAvailable = [] { return true; };
    DesktopWindow::instance().workArea = [] { return QRect(0, 0, 1920, 1040); };
    LiveExit::resetForTesting();
    // Off by default: a launch run would use up a tunnel answer that a case queued for its own
    // connect. Cases about the launch turn it on before start().
    DesktopSettings::setConnectOnLaunch(false);
    Autostart::resetForTesting();
    // The application window unless a case asks for the wizard, whose drawings would paint
    // every frame of the virtual time the cases run through.
    Preferences::setBool(QStringLiteral("isOnboardingPassed"), true);
  }

  // The order counts: the window is hidden, time runs on, the controller is disposed of, what that
  // set going settles, and then the window is deleted. The fixture's fakes are taken down last,
  // because the work that runs out here still calls them.
  void TearDown() override {
    // What the root started (syncs, runs, lookups) ends before the root goes with its controller.
    if (_app) {
      // Hidden, the window's drawings stop painting while what the root started runs out.
      _app->window()->hide();
      // Long enough for the scripted slow answers and the retries of a run to come to their end in
      // virtual time.
      advance(3min);
      _app->controller().dispose();
      settle();
      // The root goes with its window, so _app must not be used past this line.
      delete _app->window();
    }
    // Deletions asked for with deleteLater() wait for an event loop to come round. Naming the
    // event type delivers them here, before the singletons are reset and the fakes go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopWindow::instance().resetForTesting();
    AppLog::mirror = {};
    LiveExit::resetForTesting();
    LatencyProbe::resetForTesting();
    Autostart::resetForTesting();
    ConnectionFixture::TearDown();
  }

  // One server with two transports: the suggestion can be no other host than de-1, and a run whose
  // VLESS attempt fails has Hysteria 2 to go on to.
  static QByteArray listText() {
    return QByteArray::fromStdString(Json::array({server("de-1", "Berlin", {"vless", "hysteria2"})}).dump());
  }

  // Returns once the immediate work has settled, without waiting for the start's sync. Cases that
  // compare counts afterwards call settleStart() first, or the start's own requests would be mixed
  // into theirs.
  DesktopApp& start(bool tray = false) {
    _app = startDesktop(tray);
    settle();
    return *_app;
  }

  ConnectionController& app() { return _app->controller(); }

  // Runs on the root's own controller and waits for the run to end, which may also be a failure;
  // callers that need the tunnel check it themselves. A failed assertion here leaves this helper
  // but not the calling test.
  void connectToEnd(const QString& source = QStringLiteral("button")) {
    TaskProbe<> run(app().connect(nullptr, source));
    ASSERT_TRUE(runUntil([&] { return run.done(); }));
  }

  // Runs whatever the start set going (its sync, the update check) to its end.
  void settleStart() { advance(10s); }

  // Recognises a sync by its request for the server list. The path alone is compared, so a query
  // in the address makes no difference.
  int syncs() const {
    int count = 0;
    for (const QString& url : _http->sentUrls())
      if (QUrl(url).path() == QStringLiteral("/config/list")) ++count;
    return count;
  }

  // The trailing space ends the source's name: without it, a search for "launch" would also count
  // a source that merely begins with "launch".
  static int runsFrom(const QString& source) {
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  // Counts requests by name, whatever they carry, so switching a setting on and off again adds
  // two.
  int firewalls() const {
    int count = 0;
    for (const std::string& method : _service->calls())
      count += method == "firewall" ? 1 : 0;
    return count;
  }

  // An update to build 260 that an earlier run downloaded and verified: the installer lies in the
  // update folder, "update.readyBuild" names its build, and the offer comes with the sync's
  // configuration. Starting the installer works or fails as asked.
  void updateReadySinceLastRun(bool installerStarts) {
    // 2000 bytes, the same number as "size" in the offer below; the digest is taken from these
    // bytes too. Change one and the others have to follow, or the installer no longer fits its
    // offer.
    const QByteArray installer(2000, 'i');
    // A failed assertion returns from this helper alone; the case then goes on without the update
    // and fails at its own checks.
    ASSERT_TRUE(QDir().mkpath(AppUpdate::folder()));
    QFile file(AppUpdate::folder() + u'/' + AppUpdate::installerName(260));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(installer);
    // Closed before AppUpdate::load() below, so that the bytes are written out by the time the
    // folder is looked at.
    file.close();
    const QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    // Build 260 is newer than the app's 250, and a minBuild of 0 keeps the update optional: 250 is
    // not below 0, so the ordinary home page is shown and a launch run stays possible.
    _http->script(
        firstBase + QStringLiteral("/app"),
        {FakeHttpClient::answer(200, R"({"flags":{"awg":false},"update":{"windows":{"latestBuild":260,)"
                                     R"("minBuild":0,"size":2000,"url":"https://dl.test/setup.exe",)"
                                     R"("sha256":")" +
                                         digest + R"("}}})")});
    Preferences::setInt(QStringLiteral("update.readyBuild"), 260);
    // SetUp loaded the update state when there was nothing to find. It is loaded again now that
    // both the file and the stored build number exist.
    AppUpdate::load();
    // Notes the program before it reports success or failure, so a case with a failing installer
    // can still see that one start was tried.
    AppUpdate::setStarterForTesting([this, installerStarts](const QString& program, const QStringList&) {
      _installers << program;
      return installerStarts;
    });
  }

  // A quit asks the event loop to end, and Qt keeps that request until the application's own
  // loop ran: one short run of it lets later tests' local loops work again.
  static void forgetTheQuit() {
    // Queued before exec(), so the loop finds something that ends it; without the timer the call
    // would not return.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }

  // The controller's notifications from `begin` until what it set going has ended.
  int notificationsOf(const std::function<void()>& begin) {
    // Declared before the counter object, so on return the object goes first and takes the
    // connection with it while the count still exists.
    int count = 0;
    QObject counter;
    QObject::connect(&app(), &ConnectionController::changed, &counter, [&count] { ++count; });
    begin();
    // Ten seconds of virtual time belong to the count: notices that come late, such as the one
    // after the probes, are included.
    settleStart();
    return count;
  }

  // A server sync on its own, as the root's sync begins with it.
  void syncAlone() { _syncs.push_back(std::make_unique<TaskProbe<SyncOutcome>>(syncWithServer(app()))); }

  std::shared_ptr<FakeTcpConnector> _tcp = std::make_shared<FakeTcpConnector>();
  // The root writes the autostart entry: into the test's folder, never the user's.
  ScopedEnv _config{"XDG_CONFIG_HOME", _dir.filePath(QStringLiteral("config")).toUtf8()};
  // Not owned: the root goes with its window. Null before start() and after a case let the root
  // go, which tells TearDown that there is nothing left to end.
  DesktopApp* _app = nullptr;
  // Set while the fixture is constructed, so the folder is already in place when SetUp loads the
  // update state.
  ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
  // The programs handed to the starter that updateReadySinceLastRun() installs, in the order of
  // the calls.
  QStringList _installers;
  // Keeps each probe until the fixture goes, so a sync started by syncAlone() is not cut off when
  // that helper returns.
  std::vector<std::unique_ptr<TaskProbe<SyncOutcome>>> _syncs;
};

// The waiting time begins anew with each edit, so a burst of changes costs the user one reconnect
// instead of three.
TEST_F(DesktopAppTest, ThreeSplitEditsWithinASecondOverVlessReconnectOnce1500MsAfterTheLast) {
  // Two answers: one for the connect, one for the single reconnect.
  service({Start::ok(), Start::ok()});
  start();
  settleStart();
  SplitTunneling::setEnabled(true);
  // Longer than the 1500 ms wait, so the change made by turning the feature on has run out while
  // the tunnel is down and cannot be counted later.
  advance(2s);
  connectToEnd();
  ASSERT_EQ(app().activeTransport(), Transport::vless);

  for (const char* site : {"one.example.com", "two.example.com", "three.example.com"}) {
    SplitTunneling::addSite(QString::fromLatin1(site), true);
    advance(400ms);
  }
  // The edits fall at 0, 400 and 800 ms and the loop ends at 1200 ms, which is 400 ms after the
  // last. Another 1099 ms make 1499 ms since that edit: one millisecond too early.
  advance(1500ms - 400ms - 1ms);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 0);
  advance(1ms);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 1);
  EXPECT_TRUE(
      appLogLines(QStringLiteral("settings")).contains(QStringLiteral("routing changed: reconnecting")));
  // Shows that the first two edits left no wait of their own behind that would fire now.
  advance(10s);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 1);
}

TEST_F(DesktopAppTest, ASplitEditOverAmneziaWgReconnectsNeverAndTheNextCheckOverVlessPicksItUp) {
  remote(Json::object(), true);
  _http->script(firstBase + QStringLiteral("/app"),
                {FakeHttpClient::answer(200, R"({"flags":{"awg":true}})")});
  _http->script(
      firstBase + QStringLiteral("/config"),
      {FakeHttpClient::answer(
          200, QByteArray::fromStdString(Json::array({server("de-1", "Berlin", {"vless", "awg"})}).dump()))});
  ProtocolSettings::setMode(ConnectionMode::ghost);
  // Three answers: the AmneziaWG connect, the VLESS connect and the reconnect that the settings
  // check sets off at the end.
  service({Start::ok(), Start::ok(), Start::ok()});
  start();
  settleStart();
  awgKeys(true);  // as the start's registration left them
  SplitTunneling::setEnabled(true);
  advance(2s);
  connectToEnd();
  ASSERT_TRUE(tunnelUp(app()));
  ASSERT_EQ(app().activeTransport(), Transport::awg);

  SplitTunneling::addSite(QStringLiteral("one.example.com"), true);
  // Far past the 1500 ms wait, so the silence means the check decided against a reconnect and is
  // not merely late.
  advance(10s);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 0);
  EXPECT_FALSE(
      appLogLines(QStringLiteral("settings")).contains(QStringLiteral("routing changed: reconnecting")));

  // The change still counts as not applied: the first check over a proxy-engine tunnel reconnects.
  TaskProbe<> stop(app().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  // Stealth brings the next tunnel up over VLESS, where a routing change can be applied by a
  // reconnect.
  ProtocolSettings::setMode(ConnectionMode::stealth);
  connectToEnd();
  ASSERT_TRUE(tunnelUp(app()));
  ASSERT_EQ(app().activeTransport(), Transport::vless);
  // The user's own connect has not counted as a settings run; the one expected below must come
  // from the check.
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 0);
  DesktopSettings::setReconnect(false);  // any setting runs the check
  advance(1500ms);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 1);
  ProtocolSettings::setMode(ConnectionMode::automatic);
}

// Two effects of one setting at different times: the firewall request goes out without delay,
// while the reconnect waits its 1500 ms like other routing changes.
TEST_F(DesktopAppTest, LanAccessWhileUpSendsTheFirewallAtOnceThenReconnects) {
  service({Start::ok(), Start::ok()});
  start();
  settleStart();
  connectToEnd();
  // Taken after the connect, so requests sent up to here do not count.
  const int before = firewalls();
  DesktopSettings::setLanAccess(false);
  settle();
  EXPECT_EQ(firewalls(), before + 1);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 0);
  advance(1500ms);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 1);
}

// The kill switch is a matter for the firewall alone. The tunnel stays as it is, which is why a
// single start answer is enough.
TEST_F(DesktopAppTest, TheKillSwitchOnAndOffSendsTwoRequestsAndNoRun) {
  service({Start::ok()});
  start();
  settleStart();
  connectToEnd();
  DesktopSettings::setKillSwitch(true);
  // Lets the first request go out before the setting is turned back; two changes in one go could
  // end as a single request.
  settle();
  DesktopSettings::setKillSwitch(false);
  advance(5s);
  // Counted from the beginning of the case, so the two also show that neither the start nor the
  // connect sent a request.
  EXPECT_EQ(firewalls(), 2);
  EXPECT_EQ(runsFrom(QStringLiteral("settings")), 0);
}

TEST_F(DesktopAppTest, AnUnsentFirewallRequestIsSentAgainAtTheNextSettingsChange) {
  start();  // no service: the request fails
  settleStart();
  DesktopSettings::setKillSwitch(true);
  advance(1s);
  service();
  DesktopSettings::setReconnect(false);  // another setting, the same firewall key
  settle();
  // At least one, not exactly one: the service's return may send the key as well as the settings
  // change, and this case does not tell the two apart.
  EXPECT_GE(firewalls(), 1);
}

// The return of the service is enough to send the firewall key, with no settings change. Once it
// is sent, further time must not repeat it.
TEST_F(DesktopAppTest, TheServiceComingBackGetsTheCurrentFirewallKeyOnce) {
  start();  // no service: the client reports it as not answering
  advance(5s);
  // Makes sure the client really saw the service missing; otherwise the step below would be no
  // return.
  ASSERT_EQ(app().status().error, QStringLiteral("service"));
  service();
  advance(5s);
  EXPECT_EQ(firewalls(), 1);
  advance(10s);
  EXPECT_EQ(firewalls(), 1);
}

TEST_F(DesktopAppTest, ASyncWhileDownProbesTheServersAndNotWhileUp) {
  service({Start::ok()});
  start();
  settleStart();
  EXPECT_EQ(syncs(), 1);
  // Taken once the start's sync has ended, so a later difference can only come from the sync that
  // resumed() sets off.
  const std::size_t probes = _tcp->attempts().size();
  EXPECT_GT(probes, 0u);
  connectToEnd();
  _app->resumed();
  settleStart();
  EXPECT_EQ(syncs(), 2);
  EXPECT_EQ(_tcp->attempts().size(), probes) << "no probe while the tunnel is up";
}

// Probing while a run is choosing and trying servers is left out, although the tunnel is not up
// yet.
TEST_F(DesktopAppTest, ASyncDuringABusyRunProbesNothing) {
  // The start request that gets no answer keeps the run busy until its own limit; the second
  // answer lets it finish afterwards.
  service({Start::neverAnswered(), Start::ok()});
  start();
  settleStart();
  const std::size_t probes = _tcp->attempts().size();
  TaskProbe<> run(app().connect());
  advance(1s);
  ASSERT_TRUE(app().busy());
  _app->resumed();
  advance(5s);
  // Busy is checked before and after the five seconds, so the sync in between fell wholly within
  // the run.
  ASSERT_TRUE(app().busy());
  EXPECT_EQ(syncs(), 2);
  EXPECT_EQ(_tcp->attempts().size(), probes);
  // The probe is local to the test, so the run is brought to its end before the probe goes.
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
}

TEST_F(DesktopAppTest, ASyncWhileDownRefreshesTheSuggestionOnceMoreAfterItsProbes) {
  service();
  // The probe's answer takes 700 ms, which sets the refresh after the probes apart in time from
  // those of the sync itself.
  _tcp->script(QStringLiteral("de-1"), {FakeTcpConnector::connectsAfter(700ms)});
  start();
  settleStart();
  // The server sync alone (twice: the second finds nothing new) against the root's sync.
  notificationsOf([this] { syncAlone(); });
  // The measure for the comparison: how many notifications a sync brings when it finds nothing
  // new. The first call may bring more, since it can still change something.
  const int alone = notificationsOf([this] { syncAlone(); });
  std::vector<Clock::Duration> times;
  QObject listener;
  // A second listener beside the counter in notificationsOf(): the counter gives the number, this
  // one the moments.
  QObject::connect(&app(), &ConnectionController::changed, &listener,
                   [&] { times.push_back(_clock.elapsed()); });
  const std::size_t probes = _tcp->attempts().size();
  const Clock::Duration began = _clock.elapsed();
  // One more than the sync alone: the extra notification is the refresh that follows the probes.
  EXPECT_EQ(notificationsOf([this] { _app->resumed(); }), alone + 1);
  ASSERT_GT(_tcp->attempts().size(), probes);
  ASSERT_FALSE(times.empty());
  // Checks the last notification. A refresh sent before the probe answered would lie less than 700
  // ms after the beginning.
  EXPECT_GE(times.back() - began, 700ms) << "the suggestion is refreshed once the probes answered";
  EXPECT_EQ(host(app().suggested()), QStringLiteral("de-1"));
}

class DesktopAppSyncWhileTest : public DesktopAppTest, public ::testing::WithParamInterface<bool> {};

// The counterpart of the case before: with a tunnel up or a run busy there are no probes, so the
// root's sync must bring exactly as many notifications as the bare server sync.
TEST_P(DesktopAppSyncWhileTest, ASyncWhileUpOrBusyLeavesTheSuggestionToTheServerSync) {
  const bool busy = GetParam();
  service({busy ? Start::neverAnswered() : Start::ok(), Start::ok()});
  start();
  settleStart();
  // Filled in the busy case alone, and declared out here so the run is still held while the counts
  // below are taken.
  std::optional<TaskProbe<>> run;
  if (busy) {
    run.emplace(app().connect());
    advance(1s);
    ASSERT_TRUE(app().busy());
  } else {
    connectToEnd();
    ASSERT_TRUE(tunnelUp(app()));
  }
  notificationsOf([this] { syncAlone(); });
  const int alone = notificationsOf([this] { syncAlone(); });
  const std::size_t probes = _tcp->attempts().size();
  EXPECT_EQ(notificationsOf([this] { _app->resumed(); }), alone) << "no refresh of its own";
  EXPECT_EQ(_tcp->attempts().size(), probes);
  if (busy) {
    // The hanging run has to end before its probe goes out of scope.
    ASSERT_TRUE(runUntil([&] { return run->done(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(UpOrBusy, DesktopAppSyncWhileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the two cases readable names in the test's output instead of an
                           // index.
                           return std::string(info.param ? "Busy" : "Up");
                         });

TEST_F(DesktopAppTest, ThePromptHookIsInstalledAndAnswersTrueWhileTheRootExistsShownOrHidden) {
  service();
  start();
  // A copy of the hook, so it can still be called at the end, when the root that installed it is
  // gone.
  settleStart();
  // A missing hook would let the connect go on as well: the hook itself must answer true.
  const ConnectionController::PromptHook hook = app().promptHook();
  ASSERT_TRUE(hook);
  EXPECT_EQ(QCoro::waitFor(hook(ConnectPrompt::permission)), std::optional<bool>(true));
  _app->window()->hide();
  EXPECT_EQ(QCoro::waitFor(hook(ConnectPrompt::permission)), std::optional<bool>(true)) << "hidden";
  // Does TearDown's waiting here, since TearDown leaves that part out once _app is null.
  advance(3min);
  delete _app->window();
  _app = nullptr;
  // With the root gone, the copied hook has to notice it and answer no rather than reach for a
  // window that no longer exists.
  EXPECT_EQ(QCoro::waitFor(hook(ConnectPrompt::permission)), std::optional<bool>(false)) << "no root";
}

TEST_F(DesktopAppTest, ThePermissionPromptLetsTheConnectGoOnWhileTheWindowIsHidden) {
  // No service yet: the connect asks the permission question first.
  start();
  settleStart();
  DesktopWindow::instance().showApp();
  _app->window()->hide();
  TaskProbe<> run(app().connect());
  // A question that waited for a visible window would leave the run unfinished, and this check
  // would fail.
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  EXPECT_EQ(runsFrom(QStringLiteral("button")), 1) << "the run went on after the question";
  EXPECT_EQ(app().lastFailure(), ConnectFailure::permissionDenied);
}

// The timer itself keeps going without consent; each time it fires, the answer is looked up anew.
// No restart is needed after the user has answered.
TEST_F(DesktopAppTest, TheSixHourTimerSyncsOnlyOnceThePrivacyQuestionWasAnswered) {
  Preferences::setBool(QStringLiteral("privacyAnswered"), false);
  service();
  start();
  settleStart();
  // Hidden, the home page's drawings ask for no frames through twelve hours of virtual time.
  _app->window()->hide();
  EXPECT_EQ(syncs(), 0);
  // The first interval passes without an answer, so this tick must send nothing.
  advance(DesktopApp::syncInterval);
  EXPECT_EQ(syncs(), 0);
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  advance(DesktopApp::syncInterval);
  // Exactly one: the tick that was passed over is not made up for.
  EXPECT_EQ(syncs(), 1);
}

TEST_F(DesktopAppTest, ShowingTheWindowAgainSyncsOnceAndFocusChangesNever) {
  service();
  start();
  settleStart();
  const int before = syncs();
  QWidget* window = _app->window();
  // The events are sent straight to the window, which gives the change of focus without a window
  // manager taking part.
  QEvent deactivate(QEvent::WindowDeactivate);
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(window, &deactivate);
  QCoreApplication::sendEvent(window, &activate);
  settleStart();
  EXPECT_EQ(syncs(), before);
  window->hide();
  DesktopWindow::instance().showApp();
  settleStart();
  EXPECT_EQ(syncs(), before + 1);
}

TEST_F(DesktopAppTest, ConsentStoresTheAnswerAllowsAnalyticsAndSyncs) {
  Preferences::setBool(QStringLiteral("privacyAnswered"), false);
  // Removed so that the value found at the end must have been written by consented().
  Preferences::remove(QStringLiteral("analyticsConsent"));
  service();
  start();
  settleStart();
  EXPECT_EQ(syncs(), 0);
  _app->consented();
  settleStart();
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("privacyAnswered")), true);
  EXPECT_TRUE(Analytics::allowed());
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("analyticsConsent")), true);
  EXPECT_EQ(syncs(), 1);
}

class DesktopAppWizardTest : public DesktopAppTest, public ::testing::WithParamInterface<bool> {};

// The parameter is the user's choice on the last page. Either way the wizard gives way to the
// application window; the connect is the one thing that depends on it.
TEST_P(DesktopAppWizardTest, TheWizardsEndPassesOnboardingAndConnectsOnlyWhenAsked) {
  const bool connect = GetParam();
  // Undoes the default from SetUp, which would lead straight to the application window.
  Preferences::remove(QStringLiteral("isOnboardingPassed"));
  service({Start::ok()});
  start();
  EXPECT_EQ(DesktopWindow::instance().mode(), WindowMode::wizard);
  EXPECT_NE(qobject_cast<SetupWizard*>(_app->home()), nullptr);
  settleStart();
  // Held in a probe because the call may go on through the connect; the 30 seconds below cover
  // that run.
  TaskProbe<> done(_app->wizardDone(connect));
  advance(30s);
  EXPECT_TRUE(done.done());
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("isOnboardingPassed")), true);
  EXPECT_EQ(DesktopWindow::instance().mode(), WindowMode::app);
  EXPECT_NE(qobject_cast<DesktopShell*>(_app->home()), nullptr);
  EXPECT_EQ(runsFrom(QStringLiteral("first_connect")), connect ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Connect, DesktopAppWizardTest, ::testing::Bool());

TEST_F(DesktopAppTest, TheExitIsFilledWhenTheTunnelComesUpAndStaysEmptyWhenItWentDownFirst) {
  service({Start::ok(), Start::ok()});
  start();
  settleStart();
  // Scripted after the start has settled, so that this answer goes to the lookup of the new tunnel
  // and not to one made by the start.
  _http->script(firstBase, {FakeHttpClient::answer(200, R"({"ip":"203.0.113.9"})")});
  connectToEnd();
  ASSERT_TRUE(runUntil([] { return LiveExit::info().has_value(); }, 30s));
  EXPECT_EQ(LiveExit::info()->ip, QStringLiteral("203.0.113.9"));

  TaskProbe<> stop(app().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  // The address belongs to the tunnel that went down and must not be shown any longer.
  EXPECT_FALSE(LiveExit::info());

  // A slow answer: the tunnel goes down before it comes.
  _http->script(firstBase, {FakeHttpClient::answer(200, R"({"ip":"203.0.113.10"})", 20s)});
  connectToEnd();
  TaskProbe<> again(app().disconnect());
  ASSERT_TRUE(runUntil([&] { return again.done(); }));
  // Thirty seconds against an answer that takes twenty: it has arrived by now, so the empty exit
  // shows that it was ignored.
  advance(30s);
  EXPECT_FALSE(LiveExit::info());
}

// The first two fields are what a start is given, the last two what has to come of it.
struct StartRow {
  bool tray;
  bool onboarded;
  bool hidden;
  bool wizard;
};

class DesktopAppStartTest : public DesktopAppTest, public ::testing::WithParamInterface<StartRow> {};

// Checks the rule twice: as the bare decision of desktopStartOf(), and in the window that a real
// start then shows.
TEST_P(DesktopAppStartTest, TheStartsFormFollowsTheTrayFlagAndOnboarding) {
  const StartRow& row = GetParam();
  Preferences::setBool(QStringLiteral("isOnboardingPassed"), row.onboarded);
  const DesktopStart form = desktopStartOf(row.tray);
  EXPECT_EQ(form.hidden, row.hidden);
  EXPECT_EQ(form.wizard, row.wizard);
  service();
  start(row.tray);
  EXPECT_EQ(_app->window()->isVisible(), !row.hidden);
  EXPECT_EQ(DesktopWindow::instance().mode(), row.wizard ? WindowMode::wizard : WindowMode::app);
  settleStart();
}

// One row in four starts hidden: tray flag and onboarding passed. A tray start before onboarding
// still shows the wizard, as the second row says, because the user has to go through it first.
INSTANTIATE_TEST_SUITE_P(Forms, DesktopAppStartTest,
                         ::testing::Values(StartRow{false, false, false, true},
                                           StartRow{true, false, false, true},
                                           StartRow{false, true, false, false},
                                           StartRow{true, true, true, false}));

// A start in the tray connects without the window being shown; the source in the log tells this
// run from one the user asked for.
TEST_F(DesktopAppTest, AfterOnboardingTheStartConnectsOnLaunch) {
  Preferences::setBool(QStringLiteral("isOnboardingPassed"), true);
  DesktopSettings::setConnectOnLaunch(true);
  service({Start::ok()});
  start(true);
  EXPECT_FALSE(_app->window()->isVisible());
  ASSERT_TRUE(
      runUntil([] { return connectLines().filter(QStringLiteral("■ RUN END CONNECTED")).size() == 1; }));
  EXPECT_EQ(runsFrom(QStringLiteral("launch")), 1);
  EXPECT_TRUE(tunnelUp(app()));
}

TEST_F(DesktopAppTest, ARequiredUpdateShowsItsScreenOutsideTheFlyoutAndNeverConnects) {
  // No sync (no consent), so the cached offer stands: build 250 is below the minimum.
  Preferences::setBool(QStringLiteral("privacyAnswered"), false);
  const QByteArray offer =
      R"({"update":{"windows":{"latestBuild":400,"minBuild":300,"latestVersion":"4.0"}}})";
  // Stored and loaded before start(), because the root picks its first screen from the offer it
  // finds.
  Preferences::setText(QStringLiteral("remoteConfig"), QString::fromUtf8(offer));
  RemoteConfig::load();
  _http->script(firstBase + QStringLiteral("/app"), {FakeHttpClient::answer(200, offer)});
  Preferences::setBool(QStringLiteral("isOnboardingPassed"), true);
  DesktopSettings::setConnectOnLaunch(true);
  service({Start::ok()});
  start();
  ASSERT_TRUE(AppUpdate::isRequired());
  EXPECT_NE(qobject_cast<UpdateRequiredScreen*>(_app->home()), nullptr);
  settleStart();
  // Leaves plenty of time for a delayed launch run, so the zero below is not just an early look.
  advance(1min);
  EXPECT_EQ(runsFrom(QStringLiteral("launch")), 0);
  DesktopWindow::instance().showFlyout();
  EXPECT_NE(qobject_cast<TrayFlyout*>(_app->home()), nullptr) << "the flyout, even with an update required";
  DesktopWindow::instance().hideFlyout();
  EXPECT_NE(qobject_cast<UpdateRequiredScreen*>(_app->home()), nullptr);
}

TEST_F(DesktopAppTest, AnUpdateReadySinceTheLastRunWithAutoUpdateInstallsAndQuitsBeforeAnyRun) {
  Preferences::setBool(QStringLiteral("isOnboardingPassed"), true);
  DesktopSettings::setConnectOnLaunch(true);
  updateReadySinceLastRun(true);
  service({Start::ok()});
  // Made before start(), since the quit already happens while the start runs and its signal would
  // be missed otherwise.
  QSignalSpy finished(&DesktopWindow::instance(), &DesktopWindow::finished);
  start();
  // Turns null by itself when the window is deleted, which lets the case see the deletion without
  // touching _app.
  const QPointer<QWidget> window = _app->window();
  settleStart();
  ASSERT_EQ(finished.count(), 1);
  // The signal's argument is the exit code: zero, an ordinary end.
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  EXPECT_EQ(_installers, QStringList{AppUpdate::folder() + u'/' + AppUpdate::installerName(260)});
  EXPECT_EQ(AppUpdate::state(), UpdateState::installing);
  advance(1min);
  EXPECT_EQ(runsFrom(QStringLiteral("launch")), 0);
  // The update goes first: although connecting on launch is on and an answer is ready, the tunnel
  // service was not even asked.
  EXPECT_TRUE(_service->startRequests().empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull()) << "the window went with the quit";
  // The root went with its window; TearDown must not hide or dispose of it again.
  _app = nullptr;
  forgetTheQuit();
}

// A failed installer must not cost the user the connection: the start takes up the launch run
// where the update left off, and the app does not quit.
TEST_F(DesktopAppTest, AnInstallerThatCannotStartLetsTheStartGoOnToTheLaunchRun) {
  Preferences::setBool(QStringLiteral("isOnboardingPassed"), true);
  DesktopSettings::setConnectOnLaunch(true);
  updateReadySinceLastRun(false);
  service({Start::ok()});
  QSignalSpy finished(&DesktopWindow::instance(), &DesktopWindow::finished);
  start();
  ASSERT_TRUE(runUntil([] { return runsFrom(QStringLiteral("launch")) == 1; }));
  // One try and no more; the failed state keeps the start from going round in circles.
  EXPECT_EQ(_installers.size(), 1);
  EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
  EXPECT_EQ(finished.count(), 0);
  ASSERT_TRUE(
      runUntil([] { return connectLines().filter(QStringLiteral("■ RUN END CONNECTED")).size() == 1; }));
}

// Both lookups ask the same address, so the answer alone does not tell which tunnel it is for; a
// late one has to be matched to the tunnel it was asked for.
TEST_F(DesktopAppTest, AnExitLookupThatAnswersAfterTheTunnelWentDownAndUpIsDropped) {
  service({Start::ok(), Start::ok()});
  start();
  settleStart();
  // The first tunnel's lookup answers late; the second tunnel's at once.
  _http->script(firstBase, {FakeHttpClient::answer(200, R"({"ip":"203.0.113.1"})", 60s),
                            FakeHttpClient::answer(200, R"({"ip":"203.0.113.2"})")});
  connectToEnd();
  TaskProbe<> stop(app().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  connectToEnd();
  advance(2s);
  ASSERT_TRUE(LiveExit::info());
  EXPECT_EQ(LiveExit::info()->ip, QStringLiteral("203.0.113.2"));
  // With the two seconds above this passes the 60 seconds of the first answer, so it has arrived
  // and had its chance to overwrite the second.
  advance(90s);
  ASSERT_TRUE(LiveExit::info());
  EXPECT_EQ(LiveExit::info()->ip, QStringLiteral("203.0.113.2")) << "the stale answer was dropped";
}

TEST_F(DesktopAppTest, ViewsBelowTheRootRefreshInPlaceAtLanguageDarkAndSplitChanges) {
  service();
  start();
  settleStart();
  // Put below the home page as its child, which owns it; a home page built anew would take it down
  // and with it the typed text.
  auto* view = new CountingView(_app->home());
  view->setText(QStringLiteral("typed"));
  view->setFocus();
  EXPECT_EQ(&DesktopScope::of(view).controller(), &app());

  QCoro::waitFor(AppTheme::choose(AppTheme::Choice::dark));
  EXPECT_EQ(view->refreshes, 1);
  QCoro::waitFor(AppLanguage::choose(QStringLiteral("de")));
  EXPECT_EQ(view->refreshes, 2);
  EXPECT_EQ(QLocale().language(), QLocale::German);
  // No wait here: the split change has to reach the views within the call.
  SplitTunneling::setEnabled(true);
  EXPECT_EQ(view->refreshes, 3);
  QCoro::waitFor(AppLanguage::choose(QStringLiteral("ar")));
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  // No choice means following the system again. It also undoes the right-to-left layout, which
  // holds for the whole application and would reach later tests.
  QCoro::waitFor(AppLanguage::choose(std::nullopt));
  EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);

  EXPECT_EQ(view->text(), QStringLiteral("typed"));
  EXPECT_EQ(_app->home()->findChild<CountingView*>(), view) << "the view was kept, not made anew";
  // The theme is application-wide as well, so it is put back to light.
  QCoro::waitFor(AppTheme::choose(AppTheme::Choice::light));
}

TEST_F(DesktopAppTest, TheRootStartsItsServicesAndHandsThemToEveryView) {
  service();
  start();
  const DesktopScope* scope = DesktopScope::find(_app->home());
  ASSERT_NE(scope, nullptr);
  // Compares addresses: the views have to get the root's own services, not a second set.
  EXPECT_EQ(scope->services(), &_app->services());
  EXPECT_NE(_app->services().trayIcon(), nullptr) << "started";
  EXPECT_TRUE(DesktopWindow::instance().onQuit);
  EXPECT_TRUE(DesktopWindow::instance().onClosedToTray);
  settleStart();
}

TEST_F(DesktopAppTest, TheAutostartEntryIsWrittenOncePerStartAndDeletedWhenTurnedOff) {
  // A fixed program path, so the entry does not depend on where the test binary lies.
  Autostart::setProgramForTesting(QStringLiteral("/opt/zelmor/zelmor_vpn"));
  service();
  start();
  // The folder comes from XDG_CONFIG_HOME, which the fixture points into its own directory.
  ASSERT_EQ(Autostart::entryPath(), _dir.filePath(QStringLiteral("config/autostart/ZelmorVPN.desktop")));
  ASSERT_TRUE(QFile::exists(Autostart::entryPath()));
  // Another setting changes: the entry is not written again.
  QFile::remove(Autostart::entryPath());
  // A change that has nothing to do with autostart. If the entry came back here, every settings
  // change would write it.
  DesktopSettings::setKillSwitch(true);
  settle();
  EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
  // Turned off: whatever lies there goes.
  {
    // The inner block closes the file, so its content is written out before the setting is turned
    // off.
    QFile stale(Autostart::entryPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("[Desktop Entry]\n");
  }
  DesktopSettings::setStartWithWindows(false);
  settle();
  EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
  settleStart();
}

// The whole way of a required update: the start downloads it, the screen offers it, and the click
// starts it and ends the app.
TEST_F(DesktopAppTest, TheUpdateRequiredScreensButtonStartsTheInstallerAndQuits) {
  ScopedEnv temp("TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8());
  // 1004 bytes, 1000 times 'i' and four for the ending. Size and digest in the offer are worked
  // out from this value, so it can be changed alone.
  const QByteArray installer = QByteArray(1000, 'i') + "#end";
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
  // Build 250 is below the minimum; the start downloads the required update.
  const QString offer =
      QStringLiteral(R"({"update":{"windows":{"latestBuild":400,"minBuild":300,"sha256":"%1",)"
                     R"("size":%2,"url":"https://dl.test/a/setup.exe"}}})")
          .arg(digest)
          .arg(installer.size());
  Preferences::setText(QStringLiteral("remoteConfig"), offer);
  RemoteConfig::load();
  _http->script(firstBase + QStringLiteral("/app"), {FakeHttpClient::answer(200, offer.toUtf8())});
  _http->script(QStringLiteral("https://dl.test/a"), {FakeHttpClient::answer(200, installer)});
  AppUpdate::setClientFactoryForTesting([this] { return _http->lease(); });
  QStringList started;
  AppUpdate::setStarterForTesting([&started](const QString& program, const QStringList&) {
    started << program;
    return true;
  });
  // Comes after the stored offer, the client factory and the starter, so the update state is built
  // on all of them.
  AppUpdate::load();
  service();
  start();
  settleStart();
  ASSERT_TRUE(AppUpdate::isRequired());
  ASSERT_EQ(AppUpdate::state(), UpdateState::ready);
  auto* screen = qobject_cast<UpdateRequiredScreen*>(_app->home());
  ASSERT_NE(screen, nullptr);
  // Set up before the click, so the quit's signal cannot slip past it.
  QSignalSpy finished(&DesktopWindow::instance(), &DesktopWindow::finished);
  screen->button()->click();
  ASSERT_TRUE(runUntil([&] { return finished.size() == 1; }));
  EXPECT_EQ(started, QStringList{*AppUpdate::installerPath()});
  // The quit let the window go, and the root with it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  _app = nullptr;
  advance(1min);
  // Qt keeps the quit's request to end the event loop until the application's own loop ran.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// The quit gives up waiting at its limit, but the hanging run does not end with it. The controller
// therefore has to outlive the root until its own work is over.
TEST_F(DesktopAppTest, AQuitDuringARunThatHangsLetsTheRootGoWhileTheControllerStays) {
  service({Start::neverAnswered()});
  start();
  settleStart();
  TaskProbe<> run(app().connect());
  advance(2s);
  ASSERT_TRUE(app().busy());
  // Watches the controller without keeping it alive; app() cannot be used once the root is gone.
  const QPointer<ConnectionController> controller(&app());
  QSignalSpy finished(&DesktopWindow::instance(), &DesktopWindow::finished);
  TaskProbe<> quit(DesktopWindow::instance().quit());
  advance(DesktopWindow::quitLimit);
  ASSERT_EQ(finished.size(), 1) << "the quit does not wait past its limit";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  _app = nullptr;
  // The run and the quit's disconnect go on after the root: they still find their controller.
  ASSERT_FALSE(controller.isNull());
  // The run gets no answer from the service and ends by its own limit, well after the window went.
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  advance(3min);
  EXPECT_TRUE(connectLines().contains(QStringLiteral("disconnect (quit) while connecting")));
  EXPECT_FALSE(controller->busy());
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

}  // namespace
}  // namespace zelmor::testing

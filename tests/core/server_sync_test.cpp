/*
 * Runs syncWithServer against scripted HTTP replies and a fake tunnel service, and checks which
 * requests go out, which step the outcome names and what is stored. The steps go in a fixed order:
 * registration, home connection, server list, app configuration, then the device's awg request. A
 * malformed answer ends the sync at its step, while a refused connection lets it go on. With a
 * tunnel up or in progress, the connection answer must leave the region and home information
 * alone.
 */
#include "core/server_sync.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>

#include "core/config/region.h"
#include "core/device/device_identity.h"
#include "core/servers/latency_probe.h"
#include "core/update/app_update.h"
#include "tests/core/platform/fake_tcp_connector.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/param_name.h"

namespace {

using namespace std::chrono_literals;
using zelmor::ConnectionController;
using zelmor::DeviceIdentity;
using zelmor::LatencyProbe;
using zelmor::Region;
using zelmor::SyncOutcome;
using zelmor::SyncStep;
using zelmor::TunnelState;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::FakeTcpConnector;
using zelmor::testing::TaskProbe;

const QByteArray registration = R"({"deviceId":"D-1","secret":"s-1"})";
const QByteArray home = R"({"ip":"203.0.113.7","countryCode":"FR"})";

// The server sync over the scripted configuration API, beside a controller whose tunnel service
// is a fake on the real pipe client.
class ServerSyncTest : public zelmor::testing::ConnectionFixture {
public:
  // Public because the parameter table further down calls it from outside the class.
  static QByteArray listText() {
    return QByteArray::fromStdString(
        Json::array({server("de-1", "Frankfurt", {"vless", "awg"}), server("de-2", "Berlin", {"hysteria2"})})
            .dump());
  }

protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // The fixture's SetUp has to come first, and the install id must be in the keyring before
    // DeviceIdentity::load() runs.
    _keyring->values[QStringLiteral("device.installId")] =
        QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    QCoro::waitFor(DeviceIdentity::load());
    zelmor::AppUpdate::load();
    LatencyProbe::setConnectorForTesting(_tcp);
    // A script is keyed by the URL without its last segment: config/list is answered under /config
    // and app/config under /app.
    _http->script(firstBase + QStringLiteral("/config"), {FakeHttpClient::answer(200, listText())});
    _http->script(firstBase + QStringLiteral("/app"),
                  {FakeHttpClient::answer(200, R"({"flags":{"awg":true}})")});
    // This answers device/awg, not the registration, which is scripted on the bare base. The 500
    // does not stop a sync: the plain run still ends with SyncStep::none.
    _http->script(firstBase + QStringLiteral("/device"), {FakeHttpClient::answer(500)});
  }

  // Registration, then the device's connection (replies on the bare base, in turn).
  void answers(FakeHttpClient::Reply connection, std::chrono::milliseconds after = {}) {
    // Both requests share the bare base, so the order of the replies matters: the registration
    // takes the first and the connection the second.
    _http->script(firstBase, {FakeHttpClient::answer(200, registration, after), std::move(connection)});
  }

  SyncOutcome sync() {
    TaskProbe<SyncOutcome> running(zelmor::syncWithServer(controller()));
    EXPECT_TRUE(runUntil([&] { return running.done(); }));
    EXPECT_FALSE(running.failed());
    // The fallback only keeps an unfinished run from dereferencing an empty value; the expectation
    // above has already failed the test by then.
    return running.value().value_or(SyncOutcome{SyncStep::none, QStringLiteral("unfinished")});
  }

  // The API paths asked for, in order, on any base; a path tried on base after base counts once.
  QStringList paths() const {
    QStringList list;
    for (const QString& url : _http->sentUrls()) {
      const QString path = QUrl(url).path().mid(1);
      // Only neighbouring repeats are merged. A path asked again after a different one is listed a
      // second time.
      if (list.isEmpty() || list.last() != path) list << path;
    }
    return list;
  }

  // Keeps just the sync's own lines, as other code may log under the same tag.
  static QStringList syncLines() {
    return zelmor::testing::appLogLines(QStringLiteral("print"))
        .filter(QRegularExpression(QStringLiteral("^\\[Sync\\]")));
  }

  // Shared with LatencyProbe, so a test can still read the attempts after the sync. It exists
  // before SetUp hands it over.
  std::shared_ptr<FakeTcpConnector> _tcp = std::make_shared<FakeTcpConnector>();
};

TEST_F(ServerSyncTest, RunsItsStepsInOrderAndEndsWithTheSuggestedServer) {
  service();
  answers(FakeHttpClient::answer(200, home));
  const SyncOutcome outcome = sync();
  EXPECT_EQ(outcome.step, SyncStep::none);
  EXPECT_EQ(paths(), (QStringList{QStringLiteral("device"), QStringLiteral("connection"),
                                  QStringLiteral("config/list"), QStringLiteral("app/config"),
                                  QStringLiteral("device/awg")}));
  EXPECT_EQ(DeviceIdentity::registration()->deviceId, QStringLiteral("D-1"));
  ASSERT_TRUE(Region::homeInfo());
  EXPECT_EQ(Region::homeInfo()->ip, QStringLiteral("203.0.113.7"));
  EXPECT_EQ(Region::country(), QStringLiteral("FR"));
  EXPECT_EQ(host(controller().suggested()), QStringLiteral("de-1"));
  EXPECT_TRUE(syncLines().isEmpty());
}

// One bad answer and what must follow: the step named in the outcome, the requests made up to that
// point and the start of the single log line.
struct StopCase {
  const char* name;
  QByteArray connection;
  QByteArray list;
  SyncStep step;
  QStringList paths;
  QString line;
};

class ServerSyncStopTest : public ServerSyncTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ServerSyncStopTest, StopsAtTheFirstStepThatFailsWithAnErrorAndLogsItOnce) {
  const StopCase& row = GetParam();
  service();
  answers(FakeHttpClient::answer(200, row.connection));
  // Takes the place of the good list from SetUp. In the row that fails at the connection it is
  // never asked for.
  _http->script(firstBase + QStringLiteral("/config"), {FakeHttpClient::answer(200, row.list)});
  const SyncOutcome outcome = sync();
  EXPECT_EQ(outcome.step, row.step);
  EXPECT_FALSE(outcome.error.isEmpty());
  // The list ends with the failing request, which shows that no later step was started.
  EXPECT_EQ(paths(), row.paths);
  const QStringList lines = syncLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.front().startsWith(row.line)) << lines.front().toStdString();
}

// In the first row ip is a number where text is expected, so the sync stops after two requests. In
// the second, the byte 0xFF can never occur in UTF-8, so the list itself is refused after three.
INSTANTIATE_TEST_SUITE_P(Steps, ServerSyncStopTest,
                         ::testing::Values(StopCase{"a malformed connection answer",
                                                    R"({"ip": 5})",
                                                    ServerSyncTest::listText(),
                                                    SyncStep::region,
                                                    {QStringLiteral("device"), QStringLiteral("connection")},
                                                    QStringLiteral("[Sync] region failed: connection: ip")},
                                           StopCase{"a list that is not UTF-8",
                                                    home,
                                                    "[{\"hostname\":\"de-\xff\"}]",
                                                    SyncStep::servers,
                                                    {QStringLiteral("device"), QStringLiteral("connection"),
                                                     QStringLiteral("config/list")},
                                                    QStringLiteral("[Sync] servers failed: ")}),
                         [](const auto& info) { return zelmor::testing::paramName(info.param.name); });

// The counterpart of the stop cases: a refused connection is not an error of the step, so the home
// information stays unset, the later requests still go out and nothing is logged.
TEST_F(ServerSyncTest, AStepWithoutAnAnswerGoesOn) {
  service();
  answers(FakeHttpClient::failure(QStringLiteral("Connection refused")));
  const SyncOutcome outcome = sync();
  EXPECT_EQ(outcome.step, SyncStep::none);
  EXPECT_FALSE(Region::homeInfo());
  EXPECT_TRUE(paths().contains(QStringLiteral("config/list")));
  EXPECT_TRUE(paths().contains(QStringLiteral("device/awg")));
  EXPECT_TRUE(syncLines().isEmpty());
}

// The state the service reports, whether a connect() is under way as well, and whether the two
// together count as a tunnel. Here up is false only for an idle, disconnected controller.
struct TunnelCase {
  const char* state;
  bool busy;
  bool up;
};

class ServerSyncTunnelTest : public ServerSyncTest, public ::testing::WithParamInterface<TunnelCase> {};

// While a tunnel is up or being set up, the address the API sees is the server's.
TEST_P(ServerSyncTunnelTest, TheRegionAndHomeAreTakenAndProbesRunOnlyWithoutATunnel) {
  const TunnelCase& row = GetParam();
  // The stored country differs from the one in the answer, so the final value tells whether the
  // answer was taken: RU if ignored, CN if used.
  country(QStringLiteral("RU"));
  // The start request gets no reply, which keeps connect() pending and the controller busy
  // throughout the sync.
  service({Start::neverAnswered()});
  _service->preset(row.state);
  answers(FakeHttpClient::answer(200, R"({"ip":"203.0.113.7","countryCode":"CN"})"));
  // Declared outside the branch because the pending connect must live until the disconnect at the
  // end.
  std::optional<TaskProbe<>> run;
  if (row.busy) {
    run.emplace(controller().connect());
    settle();
    ASSERT_TRUE(controller().busy());
  }
  // A busy controller can still report disconnected, so the state alone does not tell the sync
  // whether a tunnel is being set up.
  EXPECT_EQ(controller().status().state == TunnelState::disconnected,
            std::string(row.state) == "disconnected");
  const SyncOutcome outcome = sync();
  EXPECT_EQ(outcome.step, SyncStep::none);
  EXPECT_EQ(Region::country(), row.up ? QStringLiteral("RU") : QStringLiteral("CN"));
  EXPECT_EQ(Region::homeInfo().has_value(), !row.up);
  // Probes in a restricted region go out only without a tunnel.
  EXPECT_EQ(_tcp->attempts().empty(), row.up);
  // Disconnecting ends the connect that would otherwise wait forever. Both tasks must finish
  // before their probes are destroyed.
  if (run) {
    TaskProbe<> off(controller().disconnect());
    ASSERT_TRUE(runUntil([&] { return off.done() && run->done(); }));
  }
}

// Every state appears once idle and once busy, eight rows in all, and only the first expects the
// region, the home information and the probes to go through.
INSTANTIATE_TEST_SUITE_P(
    States, ServerSyncTunnelTest,
    ::testing::Values(TunnelCase{"disconnected", false, false}, TunnelCase{"connecting", false, true},
                      TunnelCase{"connected", false, true}, TunnelCase{"disconnecting", false, true},
                      TunnelCase{"disconnected", true, true}, TunnelCase{"connecting", true, true},
                      TunnelCase{"connected", true, true}, TunnelCase{"disconnecting", true, true}),
    [](const auto& info) {
      return zelmor::testing::paramName(std::string(info.param.state) + (info.param.busy ? " busy" : ""));
    });

TEST_F(ServerSyncTest, ARunThatStartsWhileTheConnectionIsAskedKeepsTheHomeInformation) {
  service({Start::neverAnswered()});
  // The connection answer is held back for 5 s, which leaves time to start a connect between the
  // request and its answer.
  _http->script(firstBase, {FakeHttpClient::answer(200, registration),
                            FakeHttpClient::answer(200, home, std::chrono::milliseconds(5000))});
  TaskProbe<SyncOutcome> running(zelmor::syncWithServer(controller()));
  // Waits until the request is out, so the tunnel was still down when it was sent. A check made
  // only before sending would miss the connect that follows.
  ASSERT_TRUE(runUntil([&] { return paths().contains(QStringLiteral("connection")); }));
  TaskProbe<> run(controller().connect());
  settle();
  ASSERT_TRUE(controller().busy());
  ASSERT_TRUE(runUntil([&] { return running.done(); }));
  // The answer has arrived by now but must be dropped, so the home information is still unset, as
  // it was before the sync.
  EXPECT_FALSE(Region::homeInfo());
  TaskProbe<> off(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return off.done() && run.done(); }));
}

TEST_F(ServerSyncTest, OverlappingSyncsShareRegistrationListAndConfiguration) {
  service();
  // Every answer takes a moment, so the second sync reaches each step while the first waits.
  _http->script(firstBase,
                {FakeHttpClient::answer(200, registration, 100ms), FakeHttpClient::answer(200, home, 100ms)});
  _http->script(firstBase + QStringLiteral("/config"), {FakeHttpClient::answer(200, listText(), 100ms)});
  _http->script(firstBase + QStringLiteral("/app"),
                {FakeHttpClient::answer(200, R"({"flags":{"awg":false}})", 100ms)});
  TaskProbe<SyncOutcome> first(zelmor::syncWithServer(controller()));
  // Started before the event loop runs again, so the first sync is still waiting for its
  // registration, which takes 100 ms.
  TaskProbe<SyncOutcome> second(zelmor::syncWithServer(controller()));
  ASSERT_TRUE(runUntil([&] { return first.done() && second.done(); }));
  EXPECT_EQ(first.value()->step, SyncStep::none);
  EXPECT_EQ(second.value()->step, SyncStep::none);
  // The connection request is left out of the counts below; only the three shared requests are
  // held to one.
  const QStringList asked = paths();
  EXPECT_EQ(asked.count(QStringLiteral("device")), 1);
  EXPECT_EQ(asked.count(QStringLiteral("config/list")), 1);
  EXPECT_EQ(asked.count(QStringLiteral("app/config")), 1);
}

}  // namespace

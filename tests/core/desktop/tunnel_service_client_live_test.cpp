// The pipe client against a real `brenvik run` on a socket of the test's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/app_log.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop_settings.h"
#include "core/device/awg_identity.h"
#include "core/device/awg_keys.h"
#include "core/platform/preferences.h"
#include "core/servers/server.h"
#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/core/desktop/live_service_fixture.h"
#include "tests/core/desktop/service_process.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/child_process.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using nlohmann::json;
using zelmor::AppLog;
using zelmor::DesktopSettings;
using zelmor::Preferences;
using zelmor::TunnelServiceClient;
using zelmor::TunnelState;
using zelmor::TunnelStatus;
using zelmor::testing::ManualClock;
using zelmor::testing::ScopedEnv;
using zelmor::testing::ServiceProcess;
using zelmor::testing::spinUntil;
using zelmor::testing::TaskProbe;

class TunnelServiceClientLiveTest : public zelmor::testing::LiveServiceFixture<> {};

// Walks through the calls on one service in an order that matters: the log must already hold the
// firewall request when it is fetched, and diag must come after stop to report the disconnected
// state.
TEST_F(TunnelServiceClientLiveTest, AnswersVersionFirewallStopLogsAndDiag) {
  EXPECT_TRUE(run(TunnelServiceClient::isAvailable()));
  EXPECT_EQ(run(TunnelServiceClient::coreVersion()), QStringLiteral("2.5.0"));

  // The firewall call takes no arguments: it sends the two settings as they stand, and the
  // service's answer repeats them.
  DesktopSettings::setKillSwitch(true);
  DesktopSettings::setLanAccess(false);
  const std::optional<json> firewall = run(TunnelServiceClient::firewall());
  ASSERT_TRUE(firewall);
  EXPECT_EQ((*firewall)["killSwitch"], true);
  EXPECT_EQ((*firewall)["lan"], false);
  EXPECT_TRUE((*firewall)["blocking"].is_boolean());
  EXPECT_TRUE((*firewall)["id"].is_number_integer());
  // A key outside these five fails the test, so a new member in the service's answer has to be
  // added here too.
  for (const auto& [key, value] : firewall->items())
    EXPECT_TRUE(key == "blocking" || key == "id" || key == "killSwitch" || key == "lan" || key == "error")
        << key;
  // The opposite pair of values must be accepted as well, and it leaves the kill switch off for
  // the calls that follow.
  DesktopSettings::setKillSwitch(false);
  DesktopSettings::setLanAccess(true);
  ASSERT_TRUE(run(TunnelServiceClient::firewall()));

  run(TunnelServiceClient::stop());
  const QMap<QString, QString> logs = run(TunnelServiceClient::logs());
  ASSERT_TRUE(logs.contains(QStringLiteral("tunnel.log")))
      << logs.keys().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(logs.value(QStringLiteral("tunnel.log")).contains(QStringLiteral("request firewall: ok")));

  const std::optional<json> diag = run(TunnelServiceClient::diag());
  ASSERT_TRUE(diag);
  EXPECT_EQ((*diag)["version"], "2.5.0");
  EXPECT_EQ((*diag)["state"], "disconnected");
  EXPECT_EQ((*diag)["clients"], 1);  // every call went over one connection
  EXPECT_TRUE((*diag)["network"].is_string());

  // The clock is not advanced in this test, so the measured durations are exactly 0 ms.
  const QStringList lines = serviceLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("version: ok (0 ms)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("stop: ok (0 ms)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("diag: ok (0 ms)")));
  EXPECT_FALSE(lines.filter(QStringLiteral("logs:")).size() > 0);  // a quiet method
}

// Follows one listener through an outage: a first status, one change when the service dies, and
// one more when it is back. Polls that find the same state again must add nothing to the list.
TEST_F(TunnelServiceClientLiveTest, AKilledServiceIsNotAnsweringOnceAndItsReturnEmitsTheNewStatus) {
  std::vector<TunnelStatus> seen;
  QObject listener;
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [&seen](const TunnelStatus& status) { seen.push_back(status); });
  // The first status arrives without moving the clock, since connecting a listener already causes
  // a poll.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], (TunnelStatus{TunnelState::disconnected, std::nullopt, std::nullopt}));

  _service->kill();
  // Four polls fail here, yet just one event and one log line may come of them.
  for (int tick = 0; tick < 4; ++tick) {
    _clock.advance(TunnelServiceClient::pollInterval);
    EXPECT_FALSE(run(TunnelServiceClient::isAvailable()));  // queued behind that tick's poll
  }
  ASSERT_EQ(seen.size(), 2u);
  // The state is disconnected both before and after the kill; the error text alone makes this a
  // change.
  EXPECT_EQ(seen[1], (TunnelStatus{TunnelState::disconnected, QStringLiteral("service"), std::nullopt}));
  EXPECT_EQ(serviceLines().filter(QStringLiteral("NOT ANSWERING: ")).size(), 1);

  // The service comes back on the same socket path, so the client's next poll reaches it without
  // being told anything.
  ASSERT_TRUE(_service->start()) << _service->output();
  _clock.advance(TunnelServiceClient::pollInterval);
  EXPECT_TRUE(run(TunnelServiceClient::isAvailable()));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], (TunnelStatus{TunnelState::disconnected, std::nullopt, std::nullopt}));
}

// Checks the tool from outside, by exit code and exact output including the final newline, since
// scripts would read it that way.
TEST_F(TunnelServiceClientLiveTest, TheCommandLineToolPrintsTheServicesAnswers) {
  // Keeps the tool's configuration folder inside the test's own folder, so settings of the user
  // who runs the tests play no part.
  const ScopedEnv config("XDG_CONFIG_HOME", _dir.filePath(QStringLiteral("config")).toUtf8());
  const auto version = zelmor::testing::runChild(ZELMOR_PIPE_TOOL_PATH, {"version"});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "2.5.0\n");
  const auto status = zelmor::testing::runChild(ZELMOR_PIPE_TOOL_PATH, {"status"});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_EQ(status.out, "disconnected\n");
  const auto traffic = zelmor::testing::runChild(ZELMOR_PIPE_TOOL_PATH, {"traffic"});
  EXPECT_EQ(traffic.out, "rx 0 tx 0\n");
  const auto diag = zelmor::testing::runChild(ZELMOR_PIPE_TOOL_PATH, {"diag"});
  ASSERT_EQ(diag.exitCode, 0) << diag.err;
  EXPECT_EQ(json::parse(diag.out)["version"], "2.5.0");
  const auto logs = zelmor::testing::runChild(ZELMOR_PIPE_TOOL_PATH, {"logs"});
  EXPECT_EQ(logs.exitCode, 0) << logs.err;
  // Each log is printed under a heading with its file name; the heading is looked for, as the
  // log's text varies.
  EXPECT_NE(logs.out.find("==> tunnel.log <=="), std::string::npos);
}

// What the app hands the service for an AmneziaWG tunnel: the text that the server model builds
// from the device's keys and a server's endpoint. Every AmneziaWG server of the demo catalogue, with
// its own extras, keep-alive and MTU, is started on the simulated machine, whose server at the
// endpoint answers only the keys it knows.
TEST_F(TunnelServiceClientLiveTest, TheServerModelsAmneziaWgTextIsAcceptedAndTheEngineHoldsItsKeys) {
  QFile catalogue(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/servers.json"));
  ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
  const nlohmann::ordered_json entries = nlohmann::ordered_json::parse(catalogue.readAll().toStdString());
  std::vector<zelmor::ServerPtr> servers;
  // Entries that do not parse, or that have no AmneziaWG endpoint, are passed over.
  for (const auto& entry : entries)
    if (zelmor::ServerPtr server = zelmor::Server::fromJson(entry); server && server->awg)
      servers.push_back(std::move(server));
  // Without this floor an empty or misread catalogue would skip the loop below and pass.
  ASSERT_GE(servers.size(), 10u);

  // The device's keys as registration leaves them.
  zelmor::AwgKeys keys;
  // A failed key generation becomes an empty array, which the size check on the next line turns
  // into a test failure.
  keys.privateKey = zelmor::AwgIdentity::generatePrivateKey().value_or(QByteArray());
  ASSERT_EQ(keys.privateKey.size(), 32);
  QByteArray shared(32, '\0');
  QRandomGenerator::system()->generate(shared.begin(), shared.end());
  // The same key is needed in two forms: base64 for the server model, and hex for the simulated
  // machine and the search of the log.
  keys.presharedKey = QString::fromLatin1(shared.toBase64());
  keys.address = QStringLiteral("10.66.0.7/32");
  const std::string privateHex = keys.privateKey.toHex().toStdString();
  const std::string sharedHex = shared.toHex().toStdString();

  const QString host = QStringLiteral("198.51.100.7");  // the hop's host, as the connection run passes it
  // The age in seconds must be a number, so a health text that reports no handshake does not
  // match.
  static const QRegularExpression answered(QStringLiteral("^awg, handshake [0-9]+s ago, "));
  for (const zelmor::ServerPtr& server : servers) {
    SCOPED_TRACE(server->hostname.toStdString());
    const zelmor::AwgEndpoint& endpoint = *server->awg;
    const std::optional<QString> text = endpoint.uapiText(host, keys.presharedKey, keys.privateKey);
    ASSERT_TRUE(text);
    const std::string address = host.toStdString() + ":" + std::to_string(endpoint.port);
    const std::string serverHex = QByteArray::fromBase64(endpoint.publicKey.toLatin1()).toHex().toStdString();
    {
      // The file is rewritten for each server and so knows one endpoint at a time. The inner block
      // matters: leaving it closes the file, which puts the whole description on disk before the
      // tunnel starts.
      QFile world(_dir.filePath(QStringLiteral("sim/awg-world.json")));
      ASSERT_TRUE(world.open(QIODevice::WriteOnly | QIODevice::Truncate));
      const json description = {{"endpoints",
                                 {{address,
                                   {{"keys",
                                     {{"publicKey", serverHex},
                                      {"presharedKey", sharedHex},
                                      {"devicePrivateKey", privateHex}}}}}}}};
      world.write(QByteArray::fromStdString(description.dump()));
    }

    // A server that states no MTU is started with 0.
    run(TunnelServiceClient::startAwg({keys.address}, endpoint.mtu.value_or(0), *text));
    // Lines of the earlier servers are still in the log, so the last one is this server's.
    EXPECT_EQ(serviceLines().filter(QStringLiteral("startAwg: ")).last(),
              QStringLiteral("startAwg: ok (0 ms)"));
    const std::optional<json> diag = run(TunnelServiceClient::diag());
    ASSERT_TRUE(diag);
    EXPECT_EQ((*diag)["state"], "connected");
    EXPECT_EQ((*diag)["tunnel"]["kind"], "awg");
    // The connected state alone does not prove that the keys matched, as the test with other keys
    // shows; the handshake in the health text does.
    const QString health = QString::fromStdString((*diag)["tunnel"]["health"].get<std::string>());
    EXPECT_TRUE(answered.match(health).hasMatch()) << health.toStdString();
    // The next server has to start from a stopped tunnel, or its diag could describe this one.
    run(TunnelServiceClient::stop());
  }

  // The service logged the extras it was given, and none of the keys.
  const QString log = run(TunnelServiceClient::logs()).value(QStringLiteral("tunnel.log"));
  EXPECT_TRUE(log.contains(QStringLiteral("addresses [10.66.0.7/32]"))) << log.toStdString();
  // One log covers the whole loop, so it is enough that one server of the catalogue has these
  // extras.
  EXPECT_TRUE(
      log.contains(QStringLiteral("jc=5 jmax=90 jmin=30 s1=17 s2=9 persistent_keepalive_interval=20-30")))
      << log.toStdString();
  // The preshared key is searched for in both its hex and base64 forms, the private key in hex,
  // the form used in the world file.
  EXPECT_FALSE(log.contains(QString::fromStdString(privateHex)));
  EXPECT_FALSE(log.contains(QString::fromStdString(sharedHex)));
  EXPECT_FALSE(log.contains(keys.presharedKey));
}

TEST_F(TunnelServiceClientLiveTest, AnAmneziaWgTextWithOtherKeysGetsNoHandshake) {
  // The same path with a server that knows another preshared key: the engine takes the text, and
  // the world gives no handshake, so a handshake above means the keys arrived as given.
  zelmor::AwgEndpoint endpoint;
  endpoint.port = 51820;
  // Each key is one byte repeated 32 times, with a different byte for each, so that a mix-up
  // between them would show.
  endpoint.publicKey = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
  const QByteArray privateKey(32, '\x11');
  const QString presharedKey = QString::fromLatin1(QByteArray(32, '\x22').toBase64());
  {
    QFile world(_dir.filePath(QStringLiteral("sim/awg-world.json")));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    // The world expects bytes of 0x23 where the client sends 0x22; the preshared key is the one
    // key listed, so it alone decides the outcome.
    world.write(QByteArray::fromStdString(
        json{{"endpoints",
              {{"198.51.100.7:51820",
                {{"keys", {{"presharedKey", QByteArray(32, '\x23').toHex().toStdString()}}}}}}}}
            .dump()));
  }
  // value() throws if the model gives no text, which ends the test here and not at a misleading
  // check further down.
  run(TunnelServiceClient::startAwg(
      {QStringLiteral("10.66.0.7/32")}, 0,
      endpoint.uapiText(QStringLiteral("198.51.100.7"), presharedKey, privateKey).value()));
  const std::optional<json> diag = run(TunnelServiceClient::diag());
  ASSERT_TRUE(diag);
  // Connected means that the engine runs with the text it was given, not that the server has
  // answered.
  EXPECT_EQ((*diag)["state"], "connected");
  // The first two comma-separated fields are compared and whatever follows them is cut off.
  EXPECT_EQ(
      QString::fromStdString((*diag)["tunnel"]["health"].get<std::string>()).section(QLatin1Char(','), 0, 1),
      QStringLiteral("awg, no handshake yet"));
  run(TunnelServiceClient::stop());
}

}  // namespace

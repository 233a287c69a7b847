// `zelmor-core register`, `consent`, `support` and `export-logs` as processes against the demo world
// and a real `brenvik run` that holds a tunnel, with the real keyring (run inside
// tests/core/device/with_keyring).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/desktop/tunnel_service_client.h"
#include "core/device/keychain_backend.h"
#include "core/servers/awg_endpoint.h"
#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/core/desktop/service_process.h"
#include "tests/core/diagnostics/zip_entries.h"
#include "tests/support/app_stores.h"
#include "tests/support/core_command_environment.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::KeychainBackend;
using zelmor::TunnelServiceClient;
using zelmor::testing::ZipEntries;
using Json = nlohmann::ordered_json;

// Keeps two helper processes for each test, the demo world and the tunnel service. The commands
// run as further processes, while the test process itself is also a client of the service, so a
// tunnel can be up when the logs are exported.
class ExportLogsCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
    ASSERT_TRUE(_world.writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("desktop"))));
    // The service must run before its socket path is put into ZELMOR_PIPE, which leads the client
    // in this process to it.
    _service.emplace(ZELMOR_BRENVIK_PATH, _dir.filePath(QStringLiteral("service")).toStdString());
    ASSERT_TRUE(_service->start()) << _service->output();
    _pipe.emplace("ZELMOR_PIPE", QByteArray::fromStdString(_service->socketPath()));
  }

  // The client is stopped while the service can still answer, then the stores are reset, and only
  // then does the service end. The check is needed because TearDown also runs after a SetUp that
  // failed before the service was created.
  void TearDown() override {
    if (_service) {
      zelmor::testing::TaskProbe<> stopping(TunnelServiceClient::stop());
      zelmor::testing::spinUntil([&stopping] { return stopping.done(); });
    }
    zelmor::testing::resetAppStores();
    _service.reset();
    EXPECT_TRUE(_world.stop());
  }

  // Runs a command with its own app data and preferences, the keyring and the service.
  std::pair<int, QString> run(const QStringList& arguments) {
    QProcessEnvironment environment =
        zelmor::testing::coreCommandEnvironment(_dir.path(), zelmor::testing::CommandKeyring::session);
    environment.insert(QStringLiteral("ZELMOR_PIPE"), QString::fromStdString(_service->socketPath()));
    // Points the command at the data folder below the one that the service was given, so that it
    // can collect the service's logs. Desktop and temporary files are kept inside the test's
    // folder in the same way.
    environment.insert(QStringLiteral("ProgramData"), _dir.filePath(QStringLiteral("service/data")));
    environment.insert(QStringLiteral("DESKTOP"), _dir.filePath(QStringLiteral("desktop")));
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    QProcess command;
    command.setProcessEnvironment(environment);
    // Only standard output is returned, so messages on standard error can't mix with the path or
    // ticket that a test reads from it. The trimming below removes the final line break, so the
    // path can be used as it is.
    command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    command.start(QStringLiteral(ZELMOR_CORE_PATH), arguments);
    EXPECT_TRUE(command.waitForFinished(120'000));
    return {command.exitCode(), QString::fromUtf8(command.readAllStandardOutput()).trimmed()};
  }

  // A missing entry and a failed read both give an empty string. The test still notices: parsing
  // it as JSON throws, and the length check on the secrets refuses it.
  static QString stored(const QString& key) {
    const auto read = QCoro::waitFor(KeychainBackend().read(key));
    return read.text.value_or(QString());
  }

  // Destruction runs in reverse order, so the environment variable is restored first and the
  // folder is removed last, after the processes that use it.
  QTemporaryDir _dir;
  zelmor::testing::DevWorldProcess _world;
  std::optional<zelmor::testing::ServiceProcess> _service;
  std::optional<zelmor::testing::ScopedEnv> _pipe;
};

// The order matters: registering fills the keyring with the secrets to look for, and the support
// request brings in an email address that the settings entry must mask. The tunnel is then up
// while the export runs.
TEST_F(ExportLogsCommandTest, TheBundleOfARegisteredDeviceWithATunnelHoldsTheEntriesAndNoSecret) {
  ASSERT_EQ(run({QStringLiteral("register")}).first, 0);
  ASSERT_EQ(run({QStringLiteral("consent")}).first, 0);
  const auto [sent, ticket] =
      run({QStringLiteral("support"), QStringLiteral("--reason"), QStringLiteral("wont_connect"),
           QStringLiteral("--email"), QStringLiteral("user@example.com"), QStringLiteral("--message"),
           QStringLiteral("No tunnel"), QStringLiteral("--diagnostics")});
  ASSERT_EQ(sent, 0) << ticket.toStdString();

  // The service holds a tunnel (one without a handshake is still up).
  {
    // The keys are filler of 32 bytes, the length of a WireGuard key, and the host is an address
    // reserved for documentation. No peer answers there, so the tunnel comes up without a
    // handshake.
    zelmor::AwgEndpoint endpoint;
    endpoint.port = 51820;
    endpoint.publicKey = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
    const std::optional<QString> uapi =
        endpoint.uapiText(QStringLiteral("198.51.100.7"),
                          QString::fromLatin1(QByteArray(32, '\x22').toBase64()), QByteArray(32, '\x11'));
    ASSERT_TRUE(uapi);
    // The start goes through this process's event loop, which spinUntil keeps turning. Its result
    // is not checked by itself; the state asked for below proves that the tunnel is up.
    zelmor::testing::TaskProbe<TunnelServiceClient::Started> starting(
        TunnelServiceClient::startAwg({QStringLiteral("10.66.0.9/32")}, 0, *uapi));
    ASSERT_TRUE(zelmor::testing::spinUntil([&starting] { return starting.done(); }));
    zelmor::testing::TaskProbe<std::optional<nlohmann::json>> diag(TunnelServiceClient::diag());
    ASSERT_TRUE(zelmor::testing::spinUntil([&diag] { return diag.done(); }));
    // Two optionals are nested: the outer one holds the finished task's result, the inner one the
    // service's answer. Hence the two stars when the state is read.
    ASSERT_TRUE(diag.value()->has_value());
    ASSERT_EQ((**diag.value())["state"], "connected") << (**diag.value()).dump();
  }

  const auto [exported, path] = run({QStringLiteral("export-logs")});
  ASSERT_EQ(exported, 0);
  // Not anchored at the start, since the path of the temporary folder comes first.
  static const QRegularExpression name(QStringLiteral("/desktop/Zelmor-logs-[0-9]{8}-[0-9]{6}\\.zip$"));
  EXPECT_TRUE(name.match(path).hasMatch()) << path.toStdString();
  // Masks the two read bits and expects neither to be set: the bundle must not be readable by the
  // group or by others.
  EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());

  const ZipEntries zip = ZipEntries::read(path);
  QStringList names = zip.names();
  // Entries that may vary are taken out before the exact comparison, which also fixes the order of
  // the rest. Of the service logs only tunnel.log is required.
  names.removeAll(QStringLiteral("app/app.log.1"));
  QStringList serviceLogs = names.filter(QRegularExpression(QStringLiteral("^service/.*\\.log")));
  for (const QString& log : serviceLogs)
    names.removeAll(log);
  EXPECT_EQ(names,
            (QStringList{QStringLiteral("README.txt"), QStringLiteral("app-state.txt"),
                         QStringLiteral("settings.txt"), QStringLiteral("app/app.log"),
                         QStringLiteral("service/diag.txt"), QStringLiteral("windows/ipconfig.txt"),
                         QStringLiteral("windows/route-print.txt"), QStringLiteral("windows/service.txt"),
                         QStringLiteral("windows/adapters.txt"), QStringLiteral("windows/events.txt")}));
  EXPECT_TRUE(serviceLogs.contains(QStringLiteral("service/tunnel.log")));

  const QString state = QString::fromUtf8(zip.entry(QStringLiteral("app-state.txt")));
  // Labels are padded to 25 characters: "tunnel" has 6 and 19 spaces follow, "service version" has
  // 15 and 10 follow.
  EXPECT_TRUE(
      state.contains(QRegularExpression(QStringLiteral("\ntunnel {19}connected error=null since=\\S+\n"))))
      << state.toStdString();
  EXPECT_TRUE(state.contains(QRegularExpression(QStringLiteral("\nservice version {10}[0-9][^\n]*\n"))))
      << state.toStdString();
  EXPECT_TRUE(state.contains(QStringLiteral("\ndevice registered        true\n")));
  EXPECT_TRUE(state.contains(QStringLiteral("\ninstall id               (masked)\n")));
  EXPECT_TRUE(zip.entry(QStringLiteral("settings.txt")).contains("\nsupport.email = (masked)\n"));
  // The program is not found where this test runs, so the entry must record the failure instead of
  // being left out.
  EXPECT_TRUE(zip.entry(QStringLiteral("windows/service.txt")).contains("FAILED: sc: program not found"));

  // None of the secrets in any entry.
  QStringList secrets{_world.token(), QStringLiteral("user@example.com"),
                      stored(QStringLiteral("device.installId"))};
  const Json registration = Json::parse(stored(QStringLiteral("device.registration")).toStdString());
  secrets << QString::fromStdString(registration.at("secret").get<std::string>())
          << QString::fromStdString(registration.at("credentials").at("vless").at("uuid").get<std::string>())
          << QString::fromStdString(
                 registration.at("credentials").at("hysteria2").at("password").get<std::string>());
  const Json awg = Json::parse(stored(QStringLiteral("device.awg")).toStdString());
  const QString privateKey = QString::fromStdString(awg.at("privateKey").get<std::string>());
  const QString preshared = QString::fromStdString(awg.at("presharedKey").get<std::string>());
  // The tunnel keys are searched for in hex as well as base64, because WireGuard's configuration
  // protocol writes them in hex and a search for base64 alone would miss them there.
  secrets << privateKey << preshared
          << QString::fromLatin1(QByteArray::fromBase64(privateKey.toLatin1()).toHex())
          << QString::fromLatin1(QByteArray::fromBase64(preshared.toLatin1()).toHex());
  // An empty secret would be found in any content and a very short one could match by chance, so
  // either ends the test here.
  for (const QString& secret : secrets)
    ASSERT_GE(secret.size(), 6);
  // Goes through the archive itself and not the reduced name list, so the rotated app log and the
  // service logs are searched too.
  for (const auto& [entry, content] : zip.entries)
    for (const QString& secret : secrets)
      EXPECT_FALSE(content.contains(secret.toUtf8()))
          << entry.toStdString() << " holds " << secret.toStdString();
}

}  // namespace

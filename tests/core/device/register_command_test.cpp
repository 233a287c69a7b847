// `zelmor-core register` against the demo world, with the real keyring (run inside
// tests/core/device/with_keyring).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/core_command_environment.h"
#include "tests/support/dev_world_process.h"

#include "core/device/keychain_backend.h"

namespace {

using zelmor::KeychainBackend;
using Json = nlohmann::ordered_json;

// Gives each test a temporary folder that holds the world's files, the app configuration and the
// command's own data. The command runs as a separate process, so the tests judge it by its exit
// code, its output, the app log and the keyring.
class RegisterCommandTest : public ::testing::Test {
protected:
  // A fatal failure inside startWorld returns only from that function, but googletest checks for
  // one after SetUp and then skips the test body. TearDown still runs in that case, so stop() is
  // also called on a world that did not start.
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    startWorld({});
  }

  void TearDown() override { EXPECT_TRUE(_world.stop()); }

  // The demo world serving the server list and configuration of `data` (the demo's own: empty).
  void startWorld(const QString& data) {
    // An empty path must add no option at all: "--data" followed by nothing would not mean the
    // demo's own data.
    const QStringList options = data.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--data"), data};
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world")), options));
    ASSERT_TRUE(_world.writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  }

  // Runs the command with its own app data and preferences; its exit code and standard output.
  std::pair<int, QString> runRegister(QString* errors = nullptr) {
    // The caller chooses where standard error goes. Without a pointer it is forwarded to the
    // test's own output, where it helps to explain a failure; with one it is kept apart from
    // standard output and handed back.
    QProcess command;
    command.setProcessEnvironment(
        zelmor::testing::coreCommandEnvironment(_dir.path(), zelmor::testing::CommandKeyring::session));
    if (!errors) command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    command.start(QStringLiteral(ZELMOR_CORE_PATH), {QStringLiteral("register")});
    // Waits at most 60 seconds. A timeout is recorded as a failure but does not end the function,
    // so the exit code and output are still returned.
    EXPECT_TRUE(command.waitForFinished(60'000));
    if (errors) *errors = QString::fromUtf8(command.readAllStandardError());
    return {command.exitCode(), QString::fromUtf8(command.readAllStandardOutput())};
  }

  // Gives the text of the print lines in the app log, without what stands before it. A log that
  // can't be opened gives an empty list, so a check for a line then fails instead of crashing.
  QStringList appLogPrints() const {
    QFile log(_dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    // The tag with its two spaces is 9 characters long, so a line "x [print] [Server] y" yields
    // "[Server] y". Lines without the tag are skipped.
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
      if (const qsizetype at = line.indexOf(QStringLiteral(" [print] ")); at >= 0) lines << line.mid(at + 9);
    return lines;
  }

  // Declared before the world, so it is destroyed after it: the folder must outlast the process
  // that keeps its files there.
  QTemporaryDir _dir;
  zelmor::testing::DevWorldProcess _world;
};

TEST_F(RegisterCommandTest, PrintsTheDeviceIdAndKeepsTheRegistrationInTheKeyring) {
  const auto [status, output] = runRegister();
  ASSERT_EQ(status, 0);
  // The device id, then the AmneziaWG tunnel address that the demo world issues.
  static const QRegularExpression line(QStringLiteral("^([0-9A-F-]{36})\n(10\\.66\\.[0-9.]+/32)\n$"));
  // The pattern is anchored at both ends, so extra text around the two lines fails the match. The
  // captures are compared below with what the keyring holds.
  const QRegularExpressionMatch match = line.match(output);
  ASSERT_TRUE(match.hasMatch()) << output.toStdString();

  // The test process opens the same session keyring as the command did, so it sees what the
  // command stored rather than what it claims to have stored.
  const auto stored = QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.registration")));
  ASSERT_TRUE(stored.text.has_value());
  const Json registration = Json::parse(stored.text->toStdString());
  EXPECT_EQ(registration["deviceId"], match.captured(1).toStdString());
  EXPECT_TRUE(registration["secret"].is_string());
  const auto awg = QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.awg")));
  ASSERT_TRUE(awg.text.has_value());
  const Json keys = Json::parse(awg.text->toStdString());
  EXPECT_EQ(keys["address"], match.captured(2).toStdString());
  // The address is printed, but the two keys stored beside it must not reach standard output.
  EXPECT_FALSE(output.contains(QString::fromStdString(keys["privateKey"].get<std::string>())));
  EXPECT_FALSE(output.contains(QString::fromStdString(keys["presharedKey"].get<std::string>())));
  const auto installId = QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.installId")));
  ASSERT_TRUE(installId.text.has_value());

  // The next run keeps the install id and registers it anew.
  const auto [again, secondOutput] = runRegister();
  ASSERT_EQ(again, 0);
  EXPECT_TRUE(line.match(secondOutput).hasMatch()) << secondOutput.toStdString();
  // The first text was asserted to be present, so equality also proves that the second run did not
  // lose the entry.
  EXPECT_EQ(QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.installId"))).text, installId.text);
}

// The world serves a server list and configuration that each case writes into its data folder.
class RegisterCommandOwnListTest : public RegisterCommandTest {
protected:
  // Replaces the base SetUp without calling it, because that one would start the world on the
  // demo's own data. The folder is filled first, so the world finds both files when it starts.
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(data()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/servers.json"),
                            data() + QStringLiteral("/servers.json")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/app_config.json"),
                            data() + QStringLiteral("/app_config.json")));
    startWorld(data());
  }

  QString data() const { return _dir.filePath(QStringLiteral("data")); }

  // Overwrites a file that the running world serves; the world is not restarted, so the cases rely
  // on it picking up the new content. Truncating leaves no tail of a longer earlier file, and the
  // file is closed on return, before the command runs.
  void serve(const char* name, const Json& content) {
    QFile file(data() + QLatin1Char('/') + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(content.dump()));
  }
};

// In each case the registration itself succeeds and exits with 0; only the tunnel credentials are
// left out, and standard error must give the exact reason. The cases share one world, one keyring
// and one app data folder.
TEST_F(RegisterCommandOwnListTest, SaysWhyNoAmneziaWgCredentialsFollow) {
  // Lists without a usable AmneziaWG endpoint, and a configuration that turns it off.
  QFile demoConfig(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/app_config.json"));
  ASSERT_TRUE(demoConfig.open(QIODevice::ReadOnly));
  const Json config = Json::parse(demoConfig.readAll().toStdString());
  Json awgOff = config;
  awgOff["flags"]["awg"] = false;
  const Json plain = {{"hostname", "fra1.demo.zelmor.example"},
                      {"country", "DE"},
                      {"location", "Frankfurt"},
                      {"hysteria2", {{"port", 8443}, {"password", "p"}}}};
  // The demo's list with one more element that nests 64 levels: 65 with the list itself.
  QFile demoServers(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/servers.json"));
  ASSERT_TRUE(demoServers.open(QIODevice::ReadOnly));
  Json tooDeep = Json::parse(demoServers.readAll().toStdString());
  Json deep = Json::array();
  // The empty array is already one level, and levels 1 to 63 wrap it 63 times, which makes 64.
  for (int level = 1; level < 64; ++level)
    deep = Json::array({deep});
  tooDeep.push_back(deep);
  // Differs from the plain server by its endpoint, whose "listen_port" inside "uapi" is what the
  // expected log line names. The new hostname lets that line be tied to this server.
  Json refused = plain;
  refused["hostname"] = "fra2.demo.zelmor.example";
  refused["awg"] = {{"port", 51820},
                    {"publicKey", "SyQaFOX8f+Rw179Dz19G/KLRSC220Z+9T96yYuJripE="},
                    {"uapi", {{"jc", 4}, {"listen_port", 51820}}}};
  const struct {
    const char* name;
    Json config;
    Json servers;
    const char* why;
    const char* logLine;  // a debug line of the app log; null: none asked for
  } cases[] = {
      {"a list without AmneziaWG", config, Json::array({plain}), "no server in the list offers AmneziaWG",
       nullptr},
      {"a list whose one AmneziaWG endpoint is refused", config, Json::array({plain, refused}),
       "no server in the list offers AmneziaWG",
       R"([Server] "fra2.demo.zelmor.example": AmneziaWG endpoint refused for its extra "listen_port")"},
      {"AmneziaWG turned off", awgOff, Json::array({refused}), "the remote configuration turns AmneziaWG off",
       nullptr},
      {"the demo's list nested deeper than 64 levels", config, tooDeep,
       "no server in the list offers AmneziaWG", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve("app_config.json", c.config);
    serve("servers.json", c.servers);
    QString errors;
    const auto [status, output] = runRegister(&errors);
    EXPECT_EQ(status, 0) << errors.toStdString();
    // The device id alone: no tunnel address follows.
    static const QRegularExpression idOnly(QStringLiteral("^[0-9A-F-]{36}\n$"));
    EXPECT_TRUE(idOnly.match(output).hasMatch()) << output.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("zelmor-core: ") + QString::fromLatin1(c.why) +
                                QStringLiteral("; no AmneziaWG credentials asked for (see the app log)\n")))
        << errors.toStdString();
    if (c.logLine) {
      // The log lies in the folder that the cases share, so it can also hold lines of earlier
      // runs. The check therefore looks for the line anywhere and not for an exact list.
      EXPECT_TRUE(appLogPrints().contains(QString::fromUtf8(c.logLine)))
          << appLogPrints().join(QLatin1Char('\n')).toStdString();
    }
  }
}

}  // namespace

// `zelmor-core register` against the demo world, with the real keyring (run inside
// tests/core/device/with_keyring).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/dev_world_process.h"

#include "core/device/keychain_backend.h"

namespace {

using zelmor::KeychainBackend;
using Json = nlohmann::ordered_json;

class RegisterCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
    ASSERT_TRUE(_world.writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  }

  void TearDown() override { EXPECT_TRUE(_world.stop()); }

  // Runs the command with its own app data and preferences; its exit code and standard output.
  std::pair<int, QString> runRegister() {
    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_CONFIG"), _dir.filePath(QStringLiteral("zelmor.conf")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), _dir.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.filePath(QStringLiteral("config")));
    command.setProcessEnvironment(environment);
    command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    command.start(QStringLiteral(ZELMOR_CORE_PATH), {QStringLiteral("register")});
    EXPECT_TRUE(command.waitForFinished(60'000));
    return {command.exitCode(), QString::fromUtf8(command.readAllStandardOutput())};
  }

  QTemporaryDir _dir;
  zelmor::testing::DevWorldProcess _world;
};

TEST_F(RegisterCommandTest, PrintsTheDeviceIdAndKeepsTheRegistrationInTheKeyring) {
  const auto [status, output] = runRegister();
  ASSERT_EQ(status, 0);
  // The device id, then the AmneziaWG tunnel address that the demo world issues.
  static const QRegularExpression line(QStringLiteral("^([0-9A-F-]{36})\n(10\\.66\\.[0-9.]+/32)\n$"));
  const QRegularExpressionMatch match = line.match(output);
  ASSERT_TRUE(match.hasMatch()) << output.toStdString();

  const auto stored = QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.registration")));
  ASSERT_TRUE(stored.text.has_value());
  const Json registration = Json::parse(stored.text->toStdString());
  EXPECT_EQ(registration["deviceId"], match.captured(1).toStdString());
  EXPECT_TRUE(registration["secret"].is_string());
  const auto awg = QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.awg")));
  ASSERT_TRUE(awg.text.has_value());
  const Json keys = Json::parse(awg.text->toStdString());
  EXPECT_EQ(keys["address"], match.captured(2).toStdString());
  EXPECT_FALSE(output.contains(QString::fromStdString(keys["privateKey"].get<std::string>())));
  EXPECT_FALSE(output.contains(QString::fromStdString(keys["presharedKey"].get<std::string>())));
  const auto installId = QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.installId")));
  ASSERT_TRUE(installId.text.has_value());

  // The next run keeps the install id and registers it anew.
  const auto [again, secondOutput] = runRegister();
  ASSERT_EQ(again, 0);
  EXPECT_TRUE(line.match(secondOutput).hasMatch()) << secondOutput.toStdString();
  EXPECT_EQ(QCoro::waitFor(KeychainBackend().read(QStringLiteral("device.installId"))).text, installId.text);
}

}  // namespace

// `zelmor-core fetch-config` against the demo world, as a process, without a keyring (unsigned).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/dev_world_process.h"

namespace {

using Json = nlohmann::ordered_json;

class FetchConfigCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
    ASSERT_TRUE(_world.writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  }

  void TearDown() override { EXPECT_TRUE(_world.stop()); }

  QTemporaryDir _dir;
  zelmor::testing::DevWorldProcess _world;
};

TEST_F(FetchConfigCommandTest, CachesTheConfigurationAndPrintsItsFlagsAndRegionRules) {
  QProcess command;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ZELMOR_CONFIG"), _dir.filePath(QStringLiteral("zelmor.conf")));
  environment.insert(QStringLiteral("LOCALAPPDATA"), _dir.filePath(QStringLiteral("local")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.filePath(QStringLiteral("config")));
  // No keyring: the device is not registered, so the fetch goes unsigned.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=/nonexistent/zelmor-no-bus"));
  // Under the leak checker: OpenSSL keeps per-thread error state that threads of the network layer
  // still own when the process exits; only that library's allocations are let through.
  QFile suppressions(_dir.filePath(QStringLiteral("lsan.supp")));
  ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
  suppressions.write("leak:libcrypto.so\n");
  suppressions.close();
  environment.insert(QStringLiteral("LSAN_OPTIONS"),
                     QStringLiteral("suppressions=") + suppressions.fileName());
  command.setProcessEnvironment(environment);
  command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  command.start(QStringLiteral(ZELMOR_CORE_PATH), {QStringLiteral("fetch-config")});
  ASSERT_TRUE(command.waitForFinished(60'000));
  ASSERT_EQ(command.exitCode(), 0);
  const QStringList lines =
      QString::fromUtf8(command.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

  // What the demo world's configuration holds.
  QFile served(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/app_config.json"));
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  const Json config = Json::parse(served.readAll().toStdString());
  QStringList expected;
  for (const auto& [name, value] : config.at("flags").items())
    expected << QStringLiteral("flag %1 %2")
                    .arg(QString::fromStdString(name),
                         value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false"));
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(lines.mid(0, expected.size()), expected);
  EXPECT_TRUE(
      lines.contains(QStringLiteral("region RU ikev2Blocked=true protocolOrder=awg,hysteria2,vless")));
  EXPECT_TRUE(lines.contains(QStringLiteral("region TR protocolOrder=hysteria2,vless")));

  QFile preferences(_dir.filePath(QStringLiteral("config/Zelmor/preferences.json")));
  ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
  const Json stored = Json::parse(preferences.readAll().toStdString());
  ASSERT_TRUE(stored.contains("remoteConfig"));
  EXPECT_EQ(Json::parse(stored.at("remoteConfig").get<std::string>()), config);
}

}  // namespace

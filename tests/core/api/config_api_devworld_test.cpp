// ConfigApi against the demo world as a real process: what scripts/demo and end-to-end tests use.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/platform/preferences.h"
#include "tests/core/api/loopback_server.h"
#include "tests/support/app_stores.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::ApiAnswer;
using zelmor::AppConfig;
using zelmor::AppInfo;
using zelmor::AppLog;
using zelmor::ConfigApi;
using zelmor::Preferences;
using zelmor::testing::ManualClock;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::ScopedEnv;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

class ConfigApiDevWorldTest : public ::testing::Test {
protected:
  // The preferences go to the temporary folder first, then the world starts, because its token and
  // bases are needed to write the configuration that `configure` loads.
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    AppInfo::load(QStringLiteral("2.5.0"), 250);

    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
    _token = _world.token();
    // The refusal test keeps the first 152 characters and appends one of its own, so it depends on
    // this exact length.
    EXPECT_EQ(_token.size(), 153);
    configure(_token);
  }

  // Advances the manual clock until nothing is left to advance to, so no pending timer outlives
  // the stores or the world process it may refer to.
  void TearDown() override {
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
    EXPECT_TRUE(_world.stop());
  }

  // Can run again within a test, as the refusal test does: both the loaded configuration and the
  // state of `ConfigApi` are reset, so the next call uses the new token. A failed assertion here
  // leaves this helper but not the test that called it.
  void configure(const QString& token) {
    const QString path = _dir.filePath(QStringLiteral("zelmor.conf"));
    ASSERT_TRUE(_world.writeAppConfig(path, token));
    AppConfig::resetForTesting();
    AppConfig::load(path);
    ConfigApi::resetForTesting();
  }

  // Runs the event loop until the task ends. A task that hangs also returns `std::nullopt`, but
  // the failed expectation tells it from a task that ended without an answer.
  template <typename T>
  std::optional<T> finish(QCoro::Task<std::optional<T>> task) {
    TaskProbe<std::optional<T>> call(std::move(task));
    EXPECT_TRUE(runEventLoopUntil([&call] { return call.done(); }));
    return call.done() ? *call.value() : std::nullopt;
  }

  // Members are destroyed in reverse order, so the world goes before the folder that holds its
  // files.
  QTemporaryDir _dir;
  ManualClock _clock;
  zelmor::testing::DevWorldProcess _world;
  QString _token;
};

TEST_F(ConfigApiDevWorldTest, ServesTheListTheConfigurationAndRegistrationOverTheHttpsBase) {
  const std::optional<QByteArray> list = finish(ConfigApi::get(QStringLiteral("config/list")));
  ASSERT_TRUE(list.has_value());
  const Json servers = Json::parse(list->toStdString());
  ASSERT_TRUE(servers.is_array());
  EXPECT_FALSE(servers.empty());
  // The first call was answered by the first base, which is then remembered for later calls.
  EXPECT_EQ(Preferences::textValue(QStringLiteral("api.lastWorking")), _world.bases()[0]);

  const std::optional<Json> config = finish(ConfigApi::getJson(QStringLiteral("app/config")));
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(config->contains("flags"));

  const std::optional<Json> connection = finish(ConfigApi::getJson(QStringLiteral("connection")));
  ASSERT_TRUE(connection.has_value());
  EXPECT_TRUE((*connection)["ip"].is_string());

  const std::optional<QByteArray> registration = finish(
      ConfigApi::send(QStringLiteral("device"), Json{{"installId", "0F6D2B9E-8C41-4F3A-B7E5-2A9C1D4E6F80"},
                                                     {"tz", "Europe/Berlin"},
                                                     {"appVersion", "2.5"},
                                                     {"existingUser", false},
                                                     {"platform", "windows"}}));
  ASSERT_TRUE(registration.has_value());
  const Json answer = Json::parse(registration->toStdString());
  EXPECT_TRUE(answer["deviceId"].is_string());
  EXPECT_TRUE(answer["secret"].is_string());

  // Unlike `send`, `exchange` hands back the status with the parsed answer. The empty braces pass
  // no function for extra headers.
  const std::optional<ApiAnswer> report =
      finish(ConfigApi::exchange(QStringLiteral("report"), Json{{"runId", "r"}}, {}, true));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->status, 200);
}

// The second `configure` replaces the good token that SetUp loaded, before any request is made.
TEST_F(ConfigApiDevWorldTest, AWrongAccessTokenIsRefused) {
  // The last character changed (a token that ends in "x" gets a "y").
  configure(_token.left(152) +
            (_token.endsWith(QLatin1Char('x')) ? QStringLiteral("y") : QStringLiteral("x")));
  EXPECT_EQ(finish(ConfigApi::send(QStringLiteral("support"), Json{{"subject", "hi"}})), std::nullopt);
  EXPECT_EQ(finish(ConfigApi::get(QStringLiteral("config/list"))), std::nullopt);
  // No base gave a usable answer, so none is remembered; the preferences started out in a new
  // folder.
  EXPECT_EQ(Preferences::textValue(QStringLiteral("api.lastWorking")), std::nullopt);
}

}  // namespace

// AmneziaWG credentials from the demo world as a real process: the configuration fetched signed,
// the server list, a first key issued, and a key it has seen refused and replaced.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/config/remote_config.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/platform/preferences.h"
#include "tests/core/api/loopback_server.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_stores.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::AwgIdentity;
using zelmor::AwgKeys;
using zelmor::ConfigApi;
using zelmor::RemoteConfig;
using zelmor::ServerPtr;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

// Runs the real client code against a DevWorldProcess, with only the secure store and the clock
// replaced. SetUp starts the process and loads the configuration file it writes, so requests go to
// that process; finish() then runs one task at a time to its end.
class AwgIdentityDevWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    zelmor::Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    zelmor::AppInfo::load(QStringLiteral("2.5.0"), 250);
    zelmor::SecureStore::setBackendForTesting(_store);

    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
    const QString path = _dir.filePath(QStringLiteral("zelmor.conf"));
    // The world writes the file only once it is started, and AppConfig reads it before the remote
    // configuration is loaded.
    ASSERT_TRUE(_world.writeAppConfig(path));
    zelmor::AppConfig::load(path);
    RemoteConfig::load();
  }

  void TearDown() override {
    // Steps the clock until nothing is scheduled on it, so no timed work is left over when the
    // stores are reset.
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
    EXPECT_TRUE(_world.stop());
  }

  template <typename T>
  T finish(QCoro::Task<T> task) {
    TaskProbe<T> call(std::move(task));
    // Answers come from another process, so the event loop has to turn; stepping the manual clock
    // alone would not bring them.
    EXPECT_TRUE(runEventLoopUntil([&call] { return call.done(); }));
    EXPECT_FALSE(call.failed());
    // The checks above are not fatal, so this is reached after a failure too and then gives an
    // empty T. Tasks without a value return nothing.
    if constexpr (!std::is_void_v<T>) return call.value().value_or(T{});
  }

  std::vector<ServerPtr> servers() {
    const std::optional<QByteArray> list = finish(ConfigApi::get(QStringLiteral("config/list")));
    EXPECT_TRUE(list.has_value());
    std::vector<ServerPtr> parsed;
    // An absent answer is parsed as an empty list. Entries that Server::fromJson turns down give a
    // null pointer and are left out, so the result holds no nulls.
    for (const Json& entry : Json::parse(list.value_or("[]").toStdString()))
      if (ServerPtr server = zelmor::Server::fromJson(entry)) parsed.push_back(std::move(server));
    return parsed;
  }

  QTemporaryDir _dir;
  zelmor::testing::ManualClock _clock{QDateTime::currentDateTime()};
  // Shared with SecureStore, so the test can read and change the stored entries behind the app's
  // back.
  std::shared_ptr<zelmor::testing::FakeSecureBackend> _store =
      std::make_shared<zelmor::testing::FakeSecureBackend>();
  zelmor::testing::DevWorldProcess _world;
};

TEST_F(AwgIdentityDevWorldTest, AFirstKeyIsIssuedAndAKeySeenBeforeIsReplaced) {
  // The device is registered first, since the key registration later needs a registered device.
  ASSERT_TRUE(finish(zelmor::DeviceIdentity::registerDevice()).has_value());
  ASSERT_TRUE(finish(RemoteConfig::refresh()));  // signed: the world checks the signature
  ASSERT_TRUE(RemoteConfig::flag(QStringLiteral("awg")));
  const std::vector<ServerPtr> list = servers();
  ASSERT_GE(list.size(), 30u);

  finish(AwgIdentity::load());
  const std::optional<AwgKeys> first = finish(AwgIdentity::registerIfNeeded(list));
  ASSERT_TRUE(first.has_value());
  static const QRegularExpression address(QStringLiteral("^10\\.66\\.\\d+\\.\\d+/32$"));
  EXPECT_TRUE(address.match(first->address).hasMatch()) << first->address.toStdString();
  const auto awgServer =
      std::find_if(list.begin(), list.end(), [](const ServerPtr& s) { return s->awg.has_value(); });
  // Fatal, because the next line dereferences the iterator.
  ASSERT_NE(awgServer, list.end());
  EXPECT_TRUE((*awgServer)->awg->uapiText((*awgServer)->hostname, first->presharedKey, first->privateKey));

  // Another start that lost the credentials but kept the first key pending: the world has seen that
  // key (409), so a new one is made, kept pending and issued.
  AwgIdentity::resetForTesting();
  _store->values.erase(QStringLiteral("device.awg"));
  // The pending entry holds the bare private key as base64 text, unlike the issued credentials,
  // which are a JSON object.
  _store->values[QStringLiteral("device.awg.pending")] = QString::fromLatin1(first->privateKey.toBase64());
  finish(AwgIdentity::load());
  const std::optional<AwgKeys> second = finish(AwgIdentity::registerIfNeeded(list));
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->privateKey, first->privateKey);
  // Once the second key is issued, its credentials are stored and nothing stays pending.
  EXPECT_FALSE(_store->values.count(QStringLiteral("device.awg.pending")));
  EXPECT_EQ(AwgKeys::fromJson(Json::parse(_store->values.at(QStringLiteral("device.awg")).toStdString()))
                ->privateKey,
            second->privateKey);
}

}  // namespace

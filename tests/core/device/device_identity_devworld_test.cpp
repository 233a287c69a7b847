// Registration and signed calls against the demo world as a real process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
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

using zelmor::AppConfig;
using zelmor::AppInfo;
using zelmor::ConfigApi;
using zelmor::DeviceIdentity;
using zelmor::HttpHeaders;
using zelmor::Preferences;
using zelmor::Registration;
using zelmor::SecureStore;
using zelmor::testing::FakeSecureBackend;
using zelmor::testing::ManualClock;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::TaskProbe;

// Joins the real client code to a separate server process. Requests travel over a real connection
// and need the real event loop, while the secure store is a fake in memory.
class DeviceIdentityDevWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    SecureStore::setBackendForTesting(_store);

    // The world has to run before it can write the app configuration, and that file has to exist
    // before AppConfig loads it.
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
    const QString path = _dir.filePath(QStringLiteral("zelmor.conf"));
    ASSERT_TRUE(_world.writeAppConfig(path));
    AppConfig::load(path);
  }

  void TearDown() override {
    // Runs the timers still waiting on the manual clock before the stores they might use are
    // reset.
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
    EXPECT_TRUE(_world.stop());
  }

  // Drives the real event loop until the task ends. The probe wraps the result in a second
  // optional, so one dereference gives the task's own result. Nullopt therefore means either that
  // the task gave nothing or that it did not end in time; the latter also fails the test.
  template <typename T>
  std::optional<T> finish(QCoro::Task<std::optional<T>> task) {
    TaskProbe<std::optional<T>> call(std::move(task));
    EXPECT_TRUE(runEventLoopUntil([&call] { return call.done(); }));
    return call.done() ? *call.value() : std::nullopt;
  }

  // GET "app/config" with these extra headers; whether the world answered it.
  bool fetchConfig(ConfigApi::HeaderSource headers) {
    return finish(ConfigApi::getJson(QStringLiteral("app/config"), std::move(headers))).has_value();
  }

  QTemporaryDir _dir;
  // Starts at the machine's time, so signed timestamps agree with the clock of the world process.
  ManualClock _clock{QDateTime::currentDateTime()};
  std::shared_ptr<FakeSecureBackend> _store = std::make_shared<FakeSecureBackend>();
  zelmor::testing::DevWorldProcess _world;
};

TEST_F(DeviceIdentityDevWorldTest, TheWorldTakesTheDevicesSignatureAndRefusesAForgedOne) {
  // Comes first because signing needs the device id and secret that registration brings.
  const std::optional<Registration> first = finish(DeviceIdentity::registerDevice());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->deviceId.size(), 36);
  // Builds new headers on each call, so after a second registration the same lambda signs with the
  // new secret.
  const auto signature = [] {
    return DeviceIdentity::signature(QStringLiteral("GET"), QStringLiteral("app/config"));
  };
  EXPECT_TRUE(fetchConfig(signature));
  EXPECT_TRUE(fetchConfig({}));  // an unregistered device fetches unsigned

  // Uses the real device id and signs text of the right form, method, slash, path and timestamp,
  // but with a key that is not the device's secret.
  const auto forged = [&first] {
    const QString timestamp = QStringLiteral("1700000000");
    return HttpHeaders{
        {QStringLiteral("X-Device-Id"), first->deviceId},
        {QStringLiteral("X-Timestamp"), timestamp},
        {QStringLiteral("X-Device-Sig"),
         DeviceIdentity::_sign(QStringLiteral("guessed"), QStringLiteral("GET/app/config") + timestamp)}};
  };
  EXPECT_FALSE(fetchConfig(forged));
  const HttpHeaders valid = signature();
  EXPECT_FALSE(fetchConfig([valid] {
    HttpHeaders headers = valid;
    // The first header is X-Device-Id. The timestamp and signature stay genuine, so this request
    // differs from a valid one only in the id.
    headers[0].second = QStringLiteral("D-unknown");
    return headers;
  }));

  // Registering again keeps the device id and replaces the secret: the old one signs no more.
  const HttpHeaders old = signature();
  const std::optional<Registration> second = finish(DeviceIdentity::registerDevice());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->deviceId, first->deviceId);
  EXPECT_NE(second->secret, first->secret);
  // These headers were signed before the second registration. They were made with the first
  // secret, which the world no longer accepts, while a fresh signature passes on the next line.
  EXPECT_FALSE(fetchConfig([old] { return old; }));
  EXPECT_TRUE(fetchConfig(signature));
}

}  // namespace

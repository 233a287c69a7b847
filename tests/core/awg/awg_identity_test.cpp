/*
 * Checks how AwgIdentity makes, registers, keeps and reuses its keys, over a scripted HTTP client,
 * a fake secure store and a manual clock. registered() puts a device registration in the store and
 * loads the keys, replies() scripts the answers and registerWith() runs one registration to its
 * end. The tests then compare the credentials returned, the entries in _store and the public keys
 * sent. A new key is stored as pending before it is offered, and the pending entry goes once
 * credentials are issued; several tests break that sequence at one step.
 */
#include "core/device/awg_identity.h"

#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/config/remote_config.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/platform/preferences.h"
#include "core/servers/strict_base64.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AwgIdentity;
using zelmor::AwgKeys;
using zelmor::Preferences;
using zelmor::RemoteConfig;
using zelmor::Server;
using zelmor::ServerPtr;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::FakeSecureBackend;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

const QString firstBase = QStringLiteral("https://localhost:47443");
// The tests plant and read entries under these names directly, so they have to be the ones the app
// uses.
const QString keysKey = QStringLiteral("device.awg");
const QString pendingKey = QStringLiteral("device.awg.pending");
const QString registrationKey = QStringLiteral("device.registration");

QString base64(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64());
}

// Both kinds carry a vless part and differ only in the awg part, which is what makes a server
// count for the registration.
ServerPtr server(bool withAwg) {
  Json object = {{"hostname", "fra1.example"}, {"country", "DE"}, {"location", "Frankfurt"}};
  object["vless"] = Json::parse(R"({"port":443,"uuid":"u","sni":"s","publicKey":"pk"})");
  if (withAwg) object["awg"] = Json::parse(R"({"port":51820,"publicKey":"k"})");
  return Server::fromJson(object);
}

// The defaults make an answer that is accepted. A preshared key of another length, such as 31
// bytes, makes one that is well formed but refused.
QByteArray issued(int presharedBytes = 32, const char* address = "10.66.0.2/32") {
  const Json answer = {{"address", address},
                       {"presharedKey", base64(QByteArray(presharedBytes, '\x5a')).toStdString()}};
  return QByteArray::fromStdString(answer.dump());
}

// Members are built before SetUp runs, so the log and the preferences are already in the test's
// folder when the stores are loaded. The HTTP client and the secure store are replaced before any
// test starts a task.
class AwgIdentityTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    zelmor::AppConfig::resetForTesting();
    zelmor::AppInfo::load(QStringLiteral("2.5.0"), 250);
    zelmor::Analytics::load();
    zelmor::ConfigApi::setClientForTesting(_http);
    zelmor::SecureStore::setBackendForTesting(_store);
    RemoteConfig::load();
  }

  void TearDown() override {
    // Lets everything still scheduled on the clock finish before the stores are reset.
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
  }

  template <typename T>
  T finish(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    // Ends when the task is done or when nothing is left on the clock, so a task that waits for
    // ever fails the check below and does not hang the test.
    while (!probe.done() && _clock.advanceToNext()) {
    }
    EXPECT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
    // Gives an empty T after a failure, as the checks above do not stop the test.
    return probe.value().value_or(T{});
  }
  // The same loop for tasks without a value, which finish() cannot return.
  void run(QCoro::Task<> task) {
    TaskProbe<> probe(std::move(task));
    while (!probe.done() && _clock.advanceToNext()) {
    }
    EXPECT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
  }

  // A registered device with the store loaded, as after the start-up steps.
  void registered() {
    // The registration is planted, not requested, so the count of sent requests still starts at
    // zero afterwards.
    _store->values[registrationKey] = QStringLiteral(R"({"deviceId":"D-1","secret":"s-1"})");
    ASSERT_TRUE(finish(zelmor::DeviceIdentity::loadRegistration()));
    run(AwgIdentity::load());
  }

  void replies(std::vector<FakeHttpClient::Reply> list) { _http->script(firstBase, std::move(list)); }

  // The default list puts a server without awg first, so the registration has to look past the
  // first entry.
  std::optional<AwgKeys> registerWith(std::vector<ServerPtr> servers = {server(false), server(true)}) {
    return finish(AwgIdentity::registerIfNeeded(std::move(servers)));
  }

  // The public keys offered, in order.
  std::vector<QString> offered() const {
    // Expects every request sent so far to be a key registration: a body without a publicKey text
    // would throw here.
    std::vector<QString> keys;
    for (const auto& sent : _http->sent())
      keys.push_back(QString::fromStdString(
          Json::parse(sent.request.body.toStdString()).at("publicKey").get<std::string>()));
    return keys;
  }

  QString publicOf(const QString& privateBase64) const {
    // A text that is not base64, or not a key, ends as an empty string, which equals no key
    // offered.
    return base64(AwgIdentity::publicKeyOf(zelmor::strictBase64(privateBase64).value_or(QByteArray()))
                      .value_or(QByteArray()));
  }

  std::optional<AwgKeys> stored() const {
    const auto found = _store->values.find(keysKey);
    // Empty for a missing entry, and also for one that is JSON but not valid credentials.
    if (found == _store->values.end()) return std::nullopt;
    return AwgKeys::fromJson(Json::parse(found->second.toStdString()));
  }

  // Everything the app wrote besides the secure store.
  QString writtenText() const {
    QString text;
    for (const QString& path : {Preferences::filePath(), zelmor::AppLog::path()}) {
      QFile file(path);
      // A file that does not exist adds nothing to the text.
      if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
  }

  zelmor::testing::AppTestFolder _dir;
  zelmor::testing::ManualClock _clock{QDateTime::fromSecsSinceEpoch(1'700'000'000)};
  // Shared with the app code, which lets a test script answers and count requests while a
  // registration is running.
  std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<FakeSecureBackend> _store = std::make_shared<FakeSecureBackend>();
};

TEST(AwgIdentityKeys, X25519PublicKeysMatchTheKnownVectorAndNewKeysDiffer) {
  const QByteArray alice =
      QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  EXPECT_EQ(AwgIdentity::publicKeyOf(alice),
            QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
  // One byte short of the 32 a key needs gives no result.
  EXPECT_FALSE(AwgIdentity::publicKeyOf(alice.left(31)));
  const std::optional<QByteArray> one = AwgIdentity::generatePrivateKey();
  const std::optional<QByteArray> two = AwgIdentity::generatePrivateKey();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->size(), 32);
  EXPECT_NE(*one, *two);
}

TEST_F(AwgIdentityTest, WithTheFlagAbsentTheFirstKeyIsRegisteredAndKept) {
  registered();
  replies({FakeHttpClient::answer(200, issued())});
  const std::optional<AwgKeys> keys = registerWith();
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->address, QStringLiteral("10.66.0.2/32"));
  EXPECT_EQ(keys->presharedKey, base64(QByteArray(32, '\x5a')));
  ASSERT_EQ(offered().size(), 1u);
  // What was sent is the public half of the private key that came back, so the two belong
  // together.
  EXPECT_EQ(offered().front(), base64(AwgIdentity::publicKeyOf(keys->privateKey).value()));
  EXPECT_EQ(_http->sentUrls().front(), firstBase + QStringLiteral("/device/awg"));
  EXPECT_EQ(_http->header(0, QStringLiteral("X-Device-Id")), QStringLiteral("D-1"));
  EXPECT_TRUE(_http->header(0, QStringLiteral("X-Device-Sig")));

  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->privateKey, keys->privateKey);
  // The pending entry is removed once the credentials are stored.
  EXPECT_FALSE(_store->values.count(pendingKey));
  ASSERT_TRUE(AwgIdentity::keys());
  EXPECT_EQ(AwgIdentity::keys()->privateKey, keys->privateKey);

  // The secrets reach neither the preferences nor the log.
  const QString written = writtenText();
  EXPECT_FALSE(written.contains(base64(keys->privateKey)));
  EXPECT_FALSE(written.contains(keys->presharedKey));

  // Held keys come back without a request, and a new start reads them from the store.
  EXPECT_TRUE(registerWith());
  // Still the one request from before: the second call was answered from memory.
  EXPECT_EQ(_http->sent().size(), 1u);
  // Forgets the keys in memory, so the ones found below can only come from the store.
  AwgIdentity::resetForTesting();
  run(AwgIdentity::load());
  ASSERT_TRUE(AwgIdentity::keys());
  EXPECT_EQ(AwgIdentity::keys()->privateKey, keys->privateKey);
}

TEST_F(AwgIdentityTest, NoRequestWithoutTheFlagAnAwgServerARegistrationOrTheStore) {
  // A good answer is ready throughout, so a request made by mistake would bring keys and fail the
  // checks.
  replies({FakeHttpClient::answer(200, issued())});
  EXPECT_FALSE(registerWith());  // not registered
  registered();
  // From here on the device is registered, and each call lacks just one other condition.
  EXPECT_FALSE(registerWith({server(false)}));
  EXPECT_FALSE(registerWith({}));
  // Planted as the cached configuration, which is read only on load, hence the reset and the
  // reload. An explicit false turns the registration off, while an absent flag leaves it on.
  Preferences::setText(QStringLiteral("remoteConfig"), QStringLiteral(R"({"flags":{"awg":false}})"));
  RemoteConfig::resetForTesting();
  RemoteConfig::load();
  EXPECT_FALSE(registerWith());
  EXPECT_TRUE(_http->sent().empty());
  // No key is even made when one of the conditions is missing.
  EXPECT_TRUE(_store->values.count(pendingKey) == 0);
}

TEST_F(AwgIdentityTest, AStoreUnavailableAtLoadMakesNoRequestForTheRun) {
  _store->values[registrationKey] = QStringLiteral(R"({"deviceId":"D-1","secret":"s-1"})");
  ASSERT_TRUE(finish(zelmor::DeviceIdentity::loadRegistration()));
  // The failure covers only the load. It is lifted before the registration, so the refusal below
  // comes from what load() remembered and not from a second failed read.
  _store->failingReads.insert(keysKey);
  run(AwgIdentity::load());
  _store->failingReads.clear();
  replies({FakeHttpClient::answer(200, issued())});
  EXPECT_FALSE(registerWith());
  EXPECT_TRUE(_http->sent().empty());
}

TEST_F(AwgIdentityTest, ARefusedFirstKeyGivesWayToASecond) {
  registered();
  // A 409 refuses the key, and the same call goes on with a fresh one, which gets the 200.
  replies({FakeHttpClient::answer(409, R"({"error":"known key"})"), FakeHttpClient::answer(200, issued())});
  const std::optional<AwgKeys> keys = registerWith();
  ASSERT_TRUE(keys);
  ASSERT_EQ(offered().size(), 2u);
  EXPECT_NE(offered().at(0), offered().at(1));
  // The credentials stored belong to the second key, not to the refused one.
  EXPECT_EQ(offered().at(1), base64(AwgIdentity::publicKeyOf(stored().value().privateKey).value()));
  EXPECT_FALSE(_store->values.count(pendingKey));
}

TEST_F(AwgIdentityTest, TwoRefusedKeysLeaveTheSecondPendingForTheNextSync) {
  registered();
  // A 400 counts as a refusal just as a 409 does. After two refused keys the call gives up and
  // makes no third request.
  replies({FakeHttpClient::answer(400), FakeHttpClient::answer(400)});
  EXPECT_FALSE(registerWith());
  ASSERT_EQ(offered().size(), 2u);
  ASSERT_TRUE(_store->values.count(pendingKey));
  // The pending entry holds the private key, so its public half is worked out to compare it with
  // the one offered.
  EXPECT_EQ(publicOf(_store->values.at(pendingKey)), offered().at(1));
  EXPECT_FALSE(stored());
  EXPECT_FALSE(AwgIdentity::keys());

  replies({FakeHttpClient::answer(200, issued())});
  ASSERT_TRUE(registerWith());
  ASSERT_EQ(offered().size(), 3u);
  EXPECT_EQ(offered().at(2), offered().at(1));  // the pending key is reused
}

TEST_F(AwgIdentityTest, AnswersWithoutValidCredentialsGiveNoneAndKeepThePendingKey) {
  registered();
  // A preshared key of 31 bytes, one that is not base64, an address that is a number, a plain 403,
  // and a refusal followed by a server error. The last case changes the pending key, so it has to
  // stay at the end.
  const std::vector<FakeHttpClient::Reply> cases[] = {
      {FakeHttpClient::answer(200, issued(31))},
      {FakeHttpClient::answer(200, R"({"presharedKey":"not base64!"})")},
      {FakeHttpClient::answer(
          200, R"({"address":7,"presharedKey":"WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlo="})")},
      {FakeHttpClient::answer(403)},
      {FakeHttpClient::answer(409), FakeHttpClient::answer(500)},
  };
  QString pending;
  for (const auto& script : cases) {
    replies(script);
    EXPECT_FALSE(registerWith());
    ASSERT_TRUE(_store->values.count(pendingKey));
    // The key made in the first round is the one the later rounds must still hold.
    if (pending.isEmpty()) pending = _store->values.at(pendingKey);
    // With one answer there was no replacement, so the key is unchanged. The two-answer case swaps
    // it after the 409 and is left out of the comparison.
    if (script.size() == 1) {
      EXPECT_EQ(_store->values.at(pendingKey), pending);
    }
  }
  EXPECT_FALSE(stored());
  EXPECT_FALSE(AwgIdentity::keys());
}

TEST_F(AwgIdentityTest, AKeyThatCannotBeKeptPendingIsNeverOffered) {
  registered();
  replies({FakeHttpClient::answer(200, issued())});
  // The key could not be found again after a restart, so it must not reach the server at all.
  _store->failingWrites.insert(pendingKey);
  EXPECT_FALSE(registerWith());
  EXPECT_TRUE(_http->sent().empty());

  // Nor is the replacement after a refusal: the registration ends there.
  _store->failingWrites.clear();
  replies({FakeHttpClient::answer(409), FakeHttpClient::answer(200, issued())});
  run(zelmor::SecureStore::remove(pendingKey));
  // Started by hand and not through finish(), so the test can step in between the request and its
  // answer.
  TaskProbe<std::optional<AwgKeys>> probe(AwgIdentity::registerIfNeeded({server(true)}));
  ASSERT_EQ(_http->sent().size(), 1u);  // the first key is on its way, the answer not yet in
  // The first key was stored without trouble; only the write of its replacement fails, so the
  // scripted 200 is never asked for.
  _store->failingWrites.insert(pendingKey);
  while (!probe.done() && _clock.advanceToNext()) {
  }
  ASSERT_TRUE(probe.done());
  EXPECT_FALSE(*probe.value());
  EXPECT_EQ(offered().size(), 1u);
  EXPECT_FALSE(stored());
}

TEST_F(AwgIdentityTest, AFailedWriteOfTheKeysKeepsThemForTheRunAndDropsThePendingKey) {
  registered();
  // Only the write of the final credentials fails. They stay usable in memory until the process
  // ends, although a new start would not find them.
  _store->failingWrites.insert(keysKey);
  replies({FakeHttpClient::answer(200, issued())});
  const std::optional<AwgKeys> keys = registerWith();
  ASSERT_TRUE(keys);
  EXPECT_FALSE(stored());
  EXPECT_FALSE(_store->values.count(pendingKey));
  ASSERT_TRUE(AwgIdentity::keys());
  EXPECT_EQ(AwgIdentity::keys()->address, keys->address);
}

TEST_F(AwgIdentityTest, CallersAtTheSameTimeShareOneRegistration) {
  registered();
  // The answer takes a second of virtual time, so the second caller arrives while the first is
  // still waiting for it.
  replies({FakeHttpClient::answer(200, issued(), 1s)});
  TaskProbe<std::optional<AwgKeys>> first(AwgIdentity::registerIfNeeded({server(true)}));
  TaskProbe<std::optional<AwgKeys>> second(AwgIdentity::registerIfNeeded({server(true)}));
  while (!(first.done() && second.done()) && _clock.advanceToNext()) {
  }
  // Two layers: the outer optional says the task returned, the inner one that it returned keys.
  ASSERT_TRUE(first.value() && *first.value() && second.value() && *second.value());
  EXPECT_EQ((*first.value())->privateKey, (*second.value())->privateKey);
  EXPECT_EQ(_http->sent().size(), 1u);
}

TEST_F(AwgIdentityTest, APendingKeyThatIsNotAKeyIsReplacedAndAnUnreadableOneStopsTheRegistration) {
  registered();
  // The entry can be read but holds no key, so a new key takes its place.
  _store->values[pendingKey] = QStringLiteral("not*base64");
  replies({FakeHttpClient::answer(200, issued())});
  const std::optional<AwgKeys> keys = registerWith();
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->privateKey.size(), 32);

  AwgIdentity::resetForTesting();
  _store->values.erase(keysKey);
  run(AwgIdentity::load());
  // A failed read is not taken for an absent entry: no new key is made over one that may still be
  // there.
  _store->failingReads.insert(pendingKey);
  EXPECT_FALSE(registerWith());
  // The one request is from the first half of the test.
  EXPECT_EQ(_http->sent().size(), 1u);
}

TEST_F(AwgIdentityTest, StoredCredentialsThatDoNotParseAreNotKeys) {
  // Valid JSON, nested 100,000 arrays deep. Loading it must end without keys and not exhaust the
  // stack.
  const std::string deep = R"({"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  for (const std::string& value : {std::string("not json"), std::string("[]"),
                                   std::string(R"({"privateKey":"AAAA","address":"a"})"), deep}) {
    // Cut to 40 characters, so the deep value does not flood the output.
    SCOPED_TRACE(value.substr(0, 40));
    AwgIdentity::resetForTesting();
    _store->values[keysKey] = QString::fromStdString(value);
    run(AwgIdentity::load());
    EXPECT_FALSE(AwgIdentity::keys());
  }
}

}  // namespace

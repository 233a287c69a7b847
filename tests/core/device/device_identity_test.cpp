/*
 * Tests the two things that identify a device: an install id made locally and a registration
 * obtained by posting that id. Both are kept in the secure store, while preferences hold only
 * flags saying that they once existed, so a lost id can be told from a first start. The
 * registration's secret then signs API calls. HTTP, the secure store and time are all faked, so
 * each test sets up store contents and scripted answers, runs a task to its end on virtual time,
 * and checks what was stored, sent and tracked.
 */
#include "core/device/device_identity.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <memory>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/device/secure_store.h"
#include "core/platform/preferences.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Analytics;
using zelmor::AppConfig;
using zelmor::AppInfo;
using zelmor::AppLog;
using zelmor::ConfigApi;
using zelmor::DeviceIdentity;
using zelmor::HttpHeaders;
using zelmor::Preferences;
using zelmor::Registration;
using zelmor::SecureStore;
using zelmor::testing::EventRecorder;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::FakeSecureBackend;
using zelmor::testing::ManualClock;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

// The first of the compiled-in API bases.
const QString firstBase = QStringLiteral("https://localhost:47443");
// This key and the next name entries in the secure store.
const QString installIdKey = QStringLiteral("device.installId");
const QString registrationKey = QStringLiteral("device.registration");
// This flag and the next live in the preferences, apart from the values they speak of, and so
// survive when the secure store is emptied.
const QString hadInstallId = QStringLiteral("device.hadInstallId");
const QString hadRegistration = QStringLiteral("device.hadRegistration");
const QString storedId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString storedRegistration = QStringLiteral(R"({"deviceId":"D-stored","secret":"stored-secret"})");
// Holds credentials besides the id and secret, to show that the whole answer is stored and not
// just the two fields used for signing.
const QByteArray answer =
    R"({"deviceId":"D-new","secret":"new-secret","credentials":{"vless":{"uuid":"u-1"}}})";

// Replaces the network, the secure store and the clock before any identity code runs. The test
// keeps a share in both fakes, so it can change their behaviour and read their counters while the
// code under test uses them.
class DeviceIdentityTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    // The app log must be on, or the checks that no secret was written would have no log to
    // search.
    ASSERT_TRUE(AppLog::isOn());
    Preferences::setBool(QStringLiteral("privacyAnswered"), true);
    AppConfig::resetForTesting();
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    Analytics::load();
    ConfigApi::setClientForTesting(_http);
    SecureStore::setBackendForTesting(_store);
  }

  void TearDown() override {
    // Lets outstanding timers run out while the fakes are still in place, before the stores are
    // reset.
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
  }

  // Runs the task on virtual time to its end.
  template <typename T>
  auto finish(QCoro::Task<T> task) {
    // Jumps from one due timer to the next until the task is done or no timer is left, so no real
    // time is spent waiting. A task that never ends fails the test and gives a default value,
    // which is nullopt for an optional.
    TaskProbe<T> probe(std::move(task));
    while (!probe.done() && _clock.advanceToNext()) {
    }
    EXPECT_TRUE(probe.done());
    if constexpr (!std::is_void_v<T>) return probe.value().value_or(T{});
  }

  // Everything the app wrote to disk besides the secure store: the preferences and the app log.
  QString writtenText() const {
    QString text;
    for (const QString& path : {Preferences::filePath(), AppLog::path()}) {
      QFile file(path);
      // A file that cannot be opened adds nothing to the text.
      if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
  }

  std::vector<QString> postedUrls() const { return _http->sentUrls(); }

  zelmor::testing::AppTestFolder _dir;
  // The signature tests expect this exact second as their timestamp, so changing it breaks their
  // known digest.
  ManualClock _clock{QDateTime::fromSecsSinceEpoch(1'700'000'000)};
  std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<FakeSecureBackend> _store = std::make_shared<FakeSecureBackend>();
  EventRecorder _events;
};

// --- install id ---

TEST_F(DeviceIdentityTest, ACleanMachineMakesAndKeepsANewInstallId) {
  finish(DeviceIdentity::load());
  const std::optional<QString> id = DeviceIdentity::knownInstallId();
  ASSERT_TRUE(id.has_value());
  // The 4 that opens the third group is the UUID version; 8, 9, A or B at the start of the fourth
  // marks the standard variant.
  static const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  EXPECT_TRUE(form.match(*id).hasMatch()) << id->toStdString();
  EXPECT_EQ(_store->values[installIdKey], *id);
  EXPECT_EQ(Preferences::boolValue(hadInstallId), true);
  ASSERT_EQ(_events.names(), std::vector{QStringLiteral("install_id_created")});
  // Tells whether a registration was known to exist when the id was made; on a clean machine it
  // was not.
  EXPECT_EQ(_events.events[0].properties["had_registration"], false);
  EXPECT_EQ(finish(DeviceIdentity::installId()), id);
  EXPECT_EQ(DeviceIdentity::knownInstallId(), id);  // handing it out keeps it
  EXPECT_EQ(_store->reads, 2);  // the id, then the registration: a known id is not read again
  EXPECT_FALSE(DeviceIdentity::registration().has_value());
  // Only the flag may reach the preferences; the id itself must stay out of them and out of the
  // log.
  EXPECT_FALSE(writtenText().contains(*id));
}

TEST_F(DeviceIdentityTest, AnEmptiedStoreWithKeptPreferencesTracksTheLoss) {
  // Together with an empty store, these flags describe a machine that had an id and a registration
  // before. A new id is still made, but it is tracked as lost instead of created.
  Preferences::setBool(hadInstallId, true);
  Preferences::setBool(hadRegistration, true);
  const std::optional<QString> id = finish(DeviceIdentity::installId());
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(_store->values[installIdKey], *id);
  ASSERT_EQ(_events.names(), std::vector{QStringLiteral("install_id_lost")});
  EXPECT_EQ(_events.events[0].properties["had_registration"], true);
  EXPECT_EQ(Preferences::boolValue(hadInstallId), true);
}

TEST_F(DeviceIdentityTest, ASecondStartReadsTheSameIdAndTracksNothing) {
  _store->values[installIdKey] = storedId;
  finish(DeviceIdentity::load());
  EXPECT_EQ(DeviceIdentity::knownInstallId(), storedId);
  EXPECT_EQ(_store->writes, 0);
  EXPECT_TRUE(_events.events.empty());
  // Reading an existing id sets the flag too, so a later loss is noticed even if this install
  // never created an id while the flag was in use.
  EXPECT_EQ(Preferences::boolValue(hadInstallId), true);
}

TEST_F(DeviceIdentityTest, AnEmptyStoredIdGivesNoneAndIsNotReplaced) {
  // An entry that is present but empty is not the same as no entry: no id is handed out, and
  // nothing is written, flagged or tracked.
  _store->values[installIdKey] = QString();
  EXPECT_EQ(finish(DeviceIdentity::installId()), std::nullopt);
  EXPECT_EQ(DeviceIdentity::knownInstallId(), std::nullopt);
  EXPECT_EQ(_store->writes, 0);
  EXPECT_FALSE(Preferences::contains(hadInstallId));
  EXPECT_TRUE(_events.events.empty());
}

TEST_F(DeviceIdentityTest, AnUnreadableStoreGivesNoIdAndOneEvent) {
  // A failed read does not prove that the id is absent. Making a new one here could overwrite a
  // good id, so the call gives none.
  _store->failingReads = {installIdKey};
  EXPECT_EQ(finish(DeviceIdentity::installId()), std::nullopt);
  EXPECT_EQ(finish(DeviceIdentity::installId()), std::nullopt);
  // The failure is not remembered as an answer: each call tries the store again, yet the event is
  // tracked once.
  EXPECT_EQ(_store->reads, 2);
  EXPECT_EQ(_store->writes, 0);
  ASSERT_EQ(_events.names(), std::vector{QStringLiteral("keychain_read_failed")});
  EXPECT_EQ(_events.events[0].properties["key"], "device.installId");
  EXPECT_FALSE(Preferences::contains(hadInstallId));
}

TEST_F(DeviceIdentityTest, ARefusedWriteGivesNoIdAndTheNextCallMakesAnother) {
  // An id counts only once it is stored. After a refused write it is not kept in memory either,
  // and neither the flag nor the event appears.
  _store->failingWrites = {installIdKey};
  EXPECT_EQ(finish(DeviceIdentity::installId()), std::nullopt);
  EXPECT_EQ(DeviceIdentity::knownInstallId(), std::nullopt);
  EXPECT_TRUE(_events.events.empty());
  EXPECT_FALSE(Preferences::contains(hadInstallId));

  _store->failingWrites.clear();
  const std::optional<QString> id = finish(DeviceIdentity::installId());
  ASSERT_TRUE(id.has_value());
  // The counter includes the refused attempt: one failed write and one that succeeded.
  EXPECT_EQ(_store->writes, 2);
  EXPECT_EQ(_store->values[installIdKey], *id);
  EXPECT_EQ(_events.names(), std::vector{QStringLiteral("install_id_created")});
}

TEST_F(DeviceIdentityTest, InstallIdsAreRandomVersion4) {
  const QString first = DeviceIdentity::_newInstallId();
  EXPECT_NE(first, DeviceIdentity::_newInstallId());
  EXPECT_EQ(first.size(), 36);
  // Index 14 follows eight digits, a hyphen, four digits and a hyphen; index 19 lies four digits
  // and a hyphen further on.
  EXPECT_EQ(first[14], QLatin1Char('4'));
  EXPECT_TRUE(QStringLiteral("89AB").contains(first[19]));
}

// --- registration ---

TEST_F(DeviceIdentityTest, RegisterPostsTheInstallIdAndKeepsTheAnswer) {
  _store->values[installIdKey] = storedId;
  _http->script(firstBase, {FakeHttpClient::answer(200, answer)});
  const std::optional<Registration> registration = finish(DeviceIdentity::registerDevice());
  ASSERT_TRUE(registration.has_value());
  EXPECT_EQ(registration->deviceId, QStringLiteral("D-new"));
  EXPECT_EQ(registration->secret, QStringLiteral("new-secret"));
  EXPECT_EQ(DeviceIdentity::registration()->deviceId, QStringLiteral("D-new"));

  ASSERT_EQ(postedUrls(), std::vector{firstBase + QStringLiteral("/device")});
  // The ordered JSON type keeps the keys as they were sent, so the comparison below also fixes
  // their order.
  const Json body = Json::parse(_http->sent()[0].request.body.toStdString());
  std::vector<std::string> keys;
  for (const auto& item : body.items())
    keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"installId", "tz", "appVersion", "existingUser", "platform"}));
  EXPECT_EQ(body["installId"], storedId.toStdString());
  EXPECT_EQ(body["tz"], Analytics::timeZone().toStdString());
  EXPECT_FALSE(body["tz"].get<std::string>().empty());
  // The loaded version is 2.5.0, but the body carries only its first two parts.
  EXPECT_EQ(body["appVersion"], "2.5");
  EXPECT_EQ(body["existingUser"], false);
  EXPECT_EQ(body["platform"], "windows");
  EXPECT_FALSE(_http->header(0, QStringLiteral("X-Device-Sig")).has_value());  // registration is unsigned

  // Compared as parsed JSON, which ignores spacing but requires the credentials to be there too.
  EXPECT_EQ(Json::parse(_store->values[registrationKey].toStdString()), Json::parse(answer.toStdString()));
  EXPECT_EQ(Preferences::boolValue(hadRegistration), true);
  // Neither the secret nor the install id may leak into plain files, and the loop below checks the
  // tracked events for the secret as well.
  const QString written = writtenText();
  EXPECT_FALSE(written.contains(QStringLiteral("new-secret")));
  EXPECT_FALSE(written.contains(storedId));
  for (const auto& event : _events.events)
    EXPECT_FALSE(QString::fromStdString(event.properties.dump()).contains(QStringLiteral("secret")));
}

TEST_F(DeviceIdentityTest, ConcurrentCallsShareOnePostAndALaterCallPostsAgain) {
  _store->values[installIdKey] = storedId;
  // The answer takes two seconds. After one, both calls wait on a single request; after two, both
  // finish with the same registration.
  _http->script(firstBase, {FakeHttpClient::answer(200, answer, 2s)});
  TaskProbe<std::optional<Registration>> first(DeviceIdentity::registerDevice());
  TaskProbe<std::optional<Registration>> second(DeviceIdentity::registerDevice());
  _clock.advance(1s);
  EXPECT_EQ(_http->sent().size(), 1u);
  EXPECT_FALSE(first.done());
  _clock.advance(1s);
  ASSERT_TRUE(first.done() && second.done());
  EXPECT_EQ((*first.value())->deviceId, QStringLiteral("D-new"));
  EXPECT_EQ((*second.value())->deviceId, QStringLiteral("D-new"));
  EXPECT_EQ(_http->sent().size(), 1u);

  EXPECT_TRUE(finish(DeviceIdentity::registerDevice()).has_value());
  // Sharing lasts only while a request is under way: once it has ended, the next call sends its
  // own.
  EXPECT_EQ(_http->sent().size(), 2u);  // a held registration is registered anew
}

// Each row is an answer that must not replace a good registration: fields missing or of the wrong
// type, text that does not parse, an error status, or no answer at all. The id with CR and LF
// would break out of its header line when sent, and 100,000 nested brackets could exhaust the
// stack of a parser that recurses on each level.
TEST_F(DeviceIdentityTest, RejectedAnswersKeepTheStoredRegistration) {
  const struct {
    const char* name;
    FakeHttpClient::Reply reply;
  } cases[] = {
      {"no secret", FakeHttpClient::answer(200, R"({"deviceId":"D-new"})")},
      {"a credential of the wrong type",
       FakeHttpClient::answer(200, R"({"deviceId":"D","secret":"s","credentials":1})")},
      {"not JSON", FakeHttpClient::answer(200, "<html>welcome</html>")},
      {"an array", FakeHttpClient::answer(200, R"([{"deviceId":"D","secret":"s"}])")},
      {"not UTF-8", FakeHttpClient::answer(200, "{\"deviceId\":\"D\xff\",\"secret\":\"s\"}")},
      {"a client error", FakeHttpClient::answer(403, R"({"deviceId":"D","secret":"s"})")},
      {"a device id holding CR and LF",
       FakeHttpClient::answer(200, R"({"deviceId":"D\r\nX-Evil: 1","secret":"s"})")},
      {"nested too deeply",
       FakeHttpClient::answer(200, R"({"deviceId":"D","secret":"s","x":)" + QByteArray(100'000, '[') +
                                       QByteArray(100'000, ']') + "}")},
      {"no base answers", FakeHttpClient::failure(QStringLiteral("Connection refused"))},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Forgets what the previous row left in memory, so the stored registration is read again from
    // the values set below.
    DeviceIdentity::resetForTesting();
    Preferences::remove(hadRegistration);
    _store->values = {{installIdKey, storedId}, {registrationKey, storedRegistration}};
    // A new client for each row, so its list of sent requests starts empty.
    _http = std::make_shared<FakeHttpClient>();
    ConfigApi::setClientForTesting(_http);
    _http->script(firstBase, {row.reply});

    const std::optional<Registration> registration = finish(DeviceIdentity::registerDevice());
    // Shows that the answer was really asked for. The number is left open because a failed base
    // may be followed by further tries.
    EXPECT_GE(_http->sent().size(), 1u);
    ASSERT_TRUE(registration.has_value());
    // The call still succeeds, handing back the registration from the store.
    EXPECT_EQ(registration->deviceId, QStringLiteral("D-stored"));
    EXPECT_EQ(DeviceIdentity::registration()->secret, QStringLiteral("stored-secret"));
    EXPECT_EQ(_store->values[registrationKey], storedRegistration);
    // The flag is set when a new answer is stored, not when an old registration is kept, so it
    // stays absent here.
    EXPECT_FALSE(Preferences::contains(hadRegistration));
  }
}

TEST_F(DeviceIdentityTest, WithoutAnIdOrAReadableRegistrationNothingIsPosted) {
  // Without an install id there is nothing to put in the body, so the call ends before any
  // request.
  _store->failingReads = {installIdKey};
  EXPECT_EQ(finish(DeviceIdentity::registerDevice()), std::nullopt);
  EXPECT_TRUE(_http->sent().empty());

  DeviceIdentity::resetForTesting();
  // Now the id is readable but the registration is not. One may still be there, so none is
  // requested that could replace it.
  _store->failingReads = {registrationKey};
  _store->values[installIdKey] = storedId;
  EXPECT_EQ(finish(DeviceIdentity::registerDevice()), std::nullopt);
  EXPECT_TRUE(_http->sent().empty());
}

TEST_F(DeviceIdentityTest, AMalformedStoredRegistrationIsIgnoredAndReplaced) {
  // This entry can be read but has no secret. Unlike an unreadable one it counts as absent, so
  // registering goes ahead and overwrites it.
  _store->values = {{installIdKey, storedId}, {registrationKey, QStringLiteral(R"({"deviceId":"D"})")}};
  finish(DeviceIdentity::load());
  EXPECT_FALSE(DeviceIdentity::registration().has_value());
  _http->script(firstBase, {FakeHttpClient::answer(200, answer)});
  EXPECT_EQ(finish(DeviceIdentity::registerDevice())->deviceId, QStringLiteral("D-new"));
}

TEST_F(DeviceIdentityTest, AStoredRegistrationThatCouldNotBeSentReadsAsAbsentAndIsReplaced) {
  // Kept before device ids were checked: it would start a header of its own on every signed call.
  const QString deep = QStringLiteral(R"({"deviceId":"D","secret":"s","x":%1%2})")
                           .arg(QString(100'000, QLatin1Char('[')), QString(100'000, QLatin1Char(']')));
  // Stored text has to pass the same checks as a server's answer, so both the id with line breaks
  // and the deep nesting are turned away on load.
  for (const QString& stored : {QStringLiteral(R"({"deviceId":"D\r\nX-Evil: 1","secret":"s"})"), deep}) {
    DeviceIdentity::resetForTesting();
    _store->values = {{installIdKey, storedId}, {registrationKey, stored}};
    _http = std::make_shared<FakeHttpClient>();
    ConfigApi::setClientForTesting(_http);
    finish(DeviceIdentity::load());
    EXPECT_FALSE(DeviceIdentity::registration().has_value());
    // With no usable registration the header list is empty, so the bad id cannot reach a request.
    EXPECT_TRUE(DeviceIdentity::signature(QStringLiteral("GET"), QStringLiteral("app/config")).empty());
    _http->script(firstBase, {FakeHttpClient::answer(200, answer)});
    EXPECT_EQ(finish(DeviceIdentity::registerDevice())->deviceId, QStringLiteral("D-new"));
    // The new answer has taken the place of the bad entry, so the next start reads a good one.
    EXPECT_EQ(Json::parse(_store->values[registrationKey].toStdString())["deviceId"], "D-new");
  }
}

TEST_F(DeviceIdentityTest, AnAnswerTheStoreRefusesIsStillUsedForThisRun) {
  _store->values[installIdKey] = storedId;
  _store->failingWrites = {registrationKey};
  _http->script(firstBase, {FakeHttpClient::answer(200, answer)});
  EXPECT_EQ(finish(DeviceIdentity::registerDevice())->deviceId, QStringLiteral("D-new"));
  // Three headers mean that signing works from the registration held in memory, although the line
  // below finds none in the store.
  EXPECT_EQ(DeviceIdentity::signature(QStringLiteral("GET"), QStringLiteral("app/config")).size(), 3u);
  EXPECT_FALSE(_store->values.contains(registrationKey));
}

// --- signature ---

TEST_F(DeviceIdentityTest, TheSignatureIsTheKnownHmacOfMethodPathAndSeconds) {
  // Before any registration is loaded, the result is an empty list and not headers with blank
  // values.
  EXPECT_TRUE(DeviceIdentity::signature(QStringLiteral("POST"), QStringLiteral("device/awg")).empty());

  _store->values = {{installIdKey, storedId},
                    {registrationKey, QStringLiteral(R"({"deviceId":"D-7","secret":"s3cret-key"})")}};
  finish(DeviceIdentity::load());
  // The signed text is the method, a slash, the path and the seconds, with nothing between the
  // last two: "POST/device/awg1700000000".
  EXPECT_EQ(
      DeviceIdentity::signature(QStringLiteral("POST"), QStringLiteral("device/awg")),
      (HttpHeaders{{QStringLiteral("X-Device-Id"), QStringLiteral("D-7")},
                   {QStringLiteral("X-Timestamp"), QStringLiteral("1700000000")},
                   {QStringLiteral("X-Device-Sig"),
                    QStringLiteral("23f4834e102d927da81da3fb8e90433903c3211d1446c986d38457bb1584a615")}}));
  // The time is read on every call: 61 seconds later the timestamp is 1700000061 and the digest
  // covers that new value.
  _clock.advance(61s);
  const HttpHeaders later = DeviceIdentity::signature(QStringLiteral("POST"), QStringLiteral("device/awg"));
  EXPECT_EQ(later[1].second, QStringLiteral("1700000061"));
  EXPECT_EQ(later[2].second,
            DeviceIdentity::_sign(QStringLiteral("s3cret-key"), QStringLiteral("POST/device/awg1700000061")));
}

TEST_F(DeviceIdentityTest, TheSigningKeyIsTheSecretsUtf8Text) {
  // Known answers of HMAC-SHA-256 (RFC 4231 case 2, and a key with a character outside ASCII).
  EXPECT_EQ(DeviceIdentity::_sign(QStringLiteral("Jefe"), QStringLiteral("what do ya want for nothing?")),
            QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
  // The accented letter takes two bytes in UTF-8 but one in Latin-1, so a key encoded the other
  // way would give a different digest. A plain ASCII key cannot show this.
  EXPECT_EQ(DeviceIdentity::_sign(QStringLiteral("cl\u00e9"), QStringLiteral("GET/app/config1700000000")),
            QStringLiteral("c769ef892655884af8e2b67ae6ab449a4411b14e4af0e518ff8661649847501a"));
}

}  // namespace

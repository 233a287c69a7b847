/*
 * Drives SecureStore through its static calls with an in-memory backend and watches three things:
 * the state it returns, the print lines in the app log and the analytics events. The fixture
 * prepares the log, the preferences and analytics before it installs the backend, and resets the
 * stores afterwards because they outlive a single test. Tests change the backend's values and
 * failure switches directly, then pass each call through finish().
 */
#include "core/device/secure_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "core/analytics/analytics.h"
#include "core/app_log.h"
#include "core/platform/preferences.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::Analytics;
using zelmor::AppLog;
using zelmor::Preferences;
using zelmor::SecureRead;
using zelmor::SecureReadState;
using zelmor::SecureStore;
using zelmor::testing::EventRecorder;
using zelmor::testing::FakeSecureBackend;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

// Needs no event loop, because the task must already be done when the probe has taken it. If it is
// not, the expectation fails and a default value is returned, for example false for a bool. For a
// void task the return is compiled out, so the deduced return type is void.
template <typename T>
auto finish(QCoro::Task<T> task) {
  TaskProbe<T> probe(std::move(task));
  EXPECT_TRUE(probe.done());  // the fake answers at once
  if constexpr (!std::is_void_v<T>) return probe.value().value_or(T{});
}

class SecureStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(AppLog::isOn());
    // Written before Analytics::load(), so that loading can find the answer.
    Preferences::setBool(QStringLiteral("privacyAnswered"), true);
    Analytics::load();
    // The store and the test share the backend, so a switch set later in a test affects the next
    // call.
    SecureStore::setBackendForTesting(_backend);
  }

  void TearDown() override { zelmor::testing::resetAppStores(); }

  QStringList printLines() const { return zelmor::testing::appLogLines(QStringLiteral("print")); }

  // Members are constructed in this order and before SetUp, so the folder is in place before
  // anything there writes a preference or a log line.
  zelmor::testing::AppTestFolder _dir;
  std::shared_ptr<FakeSecureBackend> _backend = std::make_shared<FakeSecureBackend>();
  EventRecorder _events;
};

TEST_F(SecureStoreTest, ReadTellsValueOrMissing) {
  _backend->values[QStringLiteral("a")] = QStringLiteral("text");
  // An entry with an empty text still exists: it must read as a value and not as missing. QString
  // compares null and empty as equal, so either form passes below.
  _backend->values[QStringLiteral("empty")] = QString();
  const SecureRead value = finish(SecureStore::read(QStringLiteral("a")));
  EXPECT_EQ(value.state, SecureReadState::value);
  EXPECT_EQ(value.text, QStringLiteral("text"));
  const SecureRead empty = finish(SecureStore::read(QStringLiteral("empty")));
  EXPECT_EQ(empty.state, SecureReadState::value);
  EXPECT_EQ(empty.text, QString());
  const SecureRead missing = finish(SecureStore::read(QStringLiteral("b")));
  EXPECT_EQ(missing.state, SecureReadState::missing);
  EXPECT_FALSE(missing.text.has_value());
  // A missing entry is a normal answer, so it leaves neither a log line nor an event.
  EXPECT_TRUE(printLines().isEmpty());
  EXPECT_TRUE(_events.events.empty());
}

TEST_F(SecureStoreTest, AFailedReadIsUnavailableAndReportedOncePerKey) {
  // The stored text gives the failed reads something to leak; the exact log lines below show that
  // it stays out.
  _backend->values[QStringLiteral("device.installId")] = QStringLiteral("secret id");
  _backend->failAll = true;
  // The first key is read twice: three reads give three log lines but only two events, one for
  // each key.
  for (const char* key : {"device.installId", "device.installId", "device.registration"}) {
    const SecureRead read = finish(SecureStore::read(QString::fromLatin1(key)));
    EXPECT_EQ(read.state, SecureReadState::unavailable);
    EXPECT_FALSE(read.text.has_value());
  }
  ASSERT_EQ(_events.events.size(), 2u);
  EXPECT_EQ(_events.events[0].name, QStringLiteral("keychain_read_failed"));
  EXPECT_EQ(_events.events[0].properties["key"], "device.installId");
  EXPECT_EQ(_events.events[0].properties["status"], -1);
  EXPECT_EQ(_events.events[1].properties["key"], "device.registration");
  EXPECT_EQ(printLines(),
            (QStringList{
                QStringLiteral("[SecureStore] read device.installId failed: The keyring is locked"),
                QStringLiteral("[SecureStore] read device.installId failed: The keyring is locked"),
                QStringLiteral("[SecureStore] read device.registration failed: The keyring is locked"),
            }));
}

TEST_F(SecureStoreTest, WriteAndRemoveReportTheirFailures) {
  EXPECT_TRUE(finish(SecureStore::write(QStringLiteral("k"), QStringLiteral("v1"))));
  EXPECT_EQ(_backend->values[QStringLiteral("k")], QStringLiteral("v1"));
  finish(SecureStore::remove(QStringLiteral("k")));
  EXPECT_FALSE(_backend->values.contains(QStringLiteral("k")));
  EXPECT_TRUE(printLines().isEmpty());

  _backend->failAll = true;
  EXPECT_FALSE(finish(SecureStore::write(QStringLiteral("k"), QStringLiteral("the value"))));
  // This call's outcome is not looked at here, so the log line is what shows the failure.
  finish(SecureStore::remove(QStringLiteral("k")));
  const QStringList lines = printLines();
  EXPECT_EQ(lines, (QStringList{QStringLiteral("[SecureStore] write k failed: The keyring is locked"),
                                QStringLiteral("[SecureStore] delete k failed: The keyring is locked")}));
  EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("the value")));
  EXPECT_TRUE(_events.events.empty());  // only reads are tracked
}

// The exception's own text takes the place of the backend's error message in the log, and the
// callers see the same results as for a reported error.
TEST_F(SecureStoreTest, ABackendThatThrowsIsAFailureNotACrash) {
  _backend->throwAll = true;
  EXPECT_EQ(finish(SecureStore::read(QStringLiteral("k"))).state, SecureReadState::unavailable);
  EXPECT_FALSE(finish(SecureStore::write(QStringLiteral("k"), QStringLiteral("v"))));
  finish(SecureStore::remove(QStringLiteral("k")));
  EXPECT_EQ(printLines(), (QStringList{QStringLiteral("[SecureStore] read k failed: keyring crashed"),
                                       QStringLiteral("[SecureStore] write k failed: keyring crashed"),
                                       QStringLiteral("[SecureStore] delete k failed: keyring crashed")}));
  // Exactly one event, from the read: the write and the removal that threw add none.
  EXPECT_EQ(_events.names(), std::vector{QStringLiteral("keychain_read_failed")});
}

}  // namespace

// The keyring backend against a real keyring (run inside tests/core/device/with_keyring), and
// without any session bus at all.
#include "core/device/keychain_backend.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "core/device/secure_store.h"

namespace {

using zelmor::KeychainBackend;
using zelmor::SecureBackendRead;
using zelmor::SecureReadState;
using zelmor::SecureStore;

// Blocks on a nested event loop until the task ends, so the tests can call the asynchronous
// keyring like plain functions.
template <typename T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

TEST(KeychainBackend, WritesReadsAndRemovesTexts) {
  KeychainBackend keyring(QStringLiteral("ZelmorTest"));
  const QString key = QStringLiteral("device.registration");
  const QString text = QStringLiteral(R"({"deviceId":"D-1","secret":"s \u00e9 \u2713"})");

  // The key must be absent at the start: an entry left in the keyring by an earlier run would fail
  // the check on the text. The message after << is evaluated only when the expectation fails, so
  // the error is dereferenced only when there is one.
  const SecureBackendRead before = run(keyring.read(key));
  EXPECT_FALSE(before.error.has_value()) << before.error->message.toStdString();
  EXPECT_FALSE(before.text.has_value());

  EXPECT_EQ(run(keyring.write(key, text)), std::nullopt);
  const SecureBackendRead stored = run(keyring.read(key));
  ASSERT_FALSE(stored.error.has_value()) << stored.error->message.toStdString();
  EXPECT_EQ(stored.text, text);

  // A second write to the same key replaces the text and is no error.
  EXPECT_EQ(run(keyring.write(key, QStringLiteral("second"))), std::nullopt);
  EXPECT_EQ(run(keyring.read(key)).text, QStringLiteral("second"));
  // Another service keeps its own entries.
  EXPECT_FALSE(run(KeychainBackend(QStringLiteral("ZelmorOther")).read(key)).text.has_value());

  EXPECT_EQ(run(keyring.remove(key)), std::nullopt);
  const SecureBackendRead after = run(keyring.read(key));
  EXPECT_FALSE(after.error.has_value());
  EXPECT_FALSE(after.text.has_value());
  EXPECT_EQ(run(keyring.remove(key)), std::nullopt);  // nothing left to remove is no error
}

// No backend is set here, so these calls show what the store does on its own. The key differs from
// the ones in the other tests, and the first read relies on it being absent.
TEST(KeychainBackend, TheStoreUsesTheKeyringByDefault) {
  const QString key = QStringLiteral("device.keyringCheck");
  EXPECT_EQ(run(SecureStore::read(key)).state, SecureReadState::missing);
  EXPECT_TRUE(run(SecureStore::write(key, QStringLiteral("kept"))));
  const auto read = run(SecureStore::read(key));
  EXPECT_EQ(read.state, SecureReadState::value);
  EXPECT_EQ(read.text, QStringLiteral("kept"));
  QCoro::waitFor(SecureStore::remove(key));
  EXPECT_EQ(run(SecureStore::read(key)).state, SecureReadState::missing);
  // The store is used through static calls, so what it holds would otherwise last into the next
  // test of this process.
  SecureStore::resetForTesting();
}

// A keyring that can't be reached must be told apart from one without the entry: a caller that saw
// "missing" could take the device for a new one.
TEST(KeychainBackendWithoutKeyring, EveryOperationFailsAndNothingReadsAsMissing) {
  KeychainBackend keyring(QStringLiteral("ZelmorTest"));
  const SecureBackendRead read = run(keyring.read(QStringLiteral("device.installId")));
  EXPECT_TRUE(read.error.has_value());
  EXPECT_FALSE(read.text.has_value());
  EXPECT_TRUE(run(keyring.write(QStringLiteral("device.installId"), QStringLiteral("id"))).has_value());
  EXPECT_TRUE(run(keyring.remove(QStringLiteral("device.installId"))).has_value());

  // The store passes the same distinction on: unavailable, not missing.
  EXPECT_EQ(run(SecureStore::read(QStringLiteral("device.installId"))).state, SecureReadState::unavailable);
  SecureStore::resetForTesting();
}

}  // namespace

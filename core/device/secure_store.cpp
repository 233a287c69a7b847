/*
 * Runs reads, writes and removals on one shared backend and turns errors and exceptions into plain
 * results for the callers. Failures are logged with the operation and key, not the stored text. A
 * failed read is also tracked as an event, once per key in a process.
 */
#include "core/device/secure_store.h"

#include <QSet>
#include <exception>

#include "core/analytics/analytics.h"
#include "core/app_log.h"
#include "core/device/keychain_backend.h"
#include "core/runtime/exception_text.h"

namespace zelmor {

namespace {

struct State {
  std::shared_ptr<SecureBackend> backend;
  QSet<QString> reported;  // keys whose failed read was tracked in this process
};

State& state() {
  static State instance;
  return instance;
}

const QString area = QStringLiteral("SecureStore");

}  // namespace

// The keyring backend is built on first use, so one set earlier for a test keeps it from being
// created.
std::shared_ptr<SecureBackend> SecureStore::backend() {
  if (!state().backend) state().backend = std::make_shared<KeychainBackend>();
  return state().backend;
}

QCoro::Task<SecureRead> SecureStore::read(QString key) {
  SecureBackendRead result;
  try {
    // This local copy keeps the backend alive across the wait, even if the state's pointer is
    // replaced meanwhile.
    const std::shared_ptr<SecureBackend> store = backend();
    result = co_await store->read(key);
  } catch (...) {
    result = SecureBackendRead::failure(exceptionText(std::current_exception()));
  }
  // Keeps "no entry" apart from "could not read": callers make new values on `missing` but must
  // not on `unavailable`.
  if (!result.error) {
    if (result.text) co_return SecureRead{std::move(result.text), SecureReadState::value};
    co_return SecureRead{std::nullopt, SecureReadState::missing};
  }
  AppLog::quietFailure(area, QStringLiteral("read ") + key, result.error->message);
  // Each failure is logged, but repeats for the same key send no further event.
  if (!state().reported.contains(key)) {
    state().reported.insert(key);
    Analytics::track(QStringLiteral("keychain_read_failed"), {{"key", key.toStdString()}, {"status", -1}});
  }
  co_return SecureRead{std::nullopt, SecureReadState::unavailable};
}

// The text is moved into the backend; the key is passed as a copy because the log line still needs
// it.
QCoro::Task<bool> SecureStore::write(QString key, QString text) {
  std::optional<SecureBackendError> error;
  try {
    const std::shared_ptr<SecureBackend> store = backend();
    error = co_await store->write(key, std::move(text));
  } catch (...) {
    error = SecureBackendError{exceptionText(std::current_exception())};
  }
  if (!error) co_return true;
  AppLog::quietFailure(area, QStringLiteral("write ") + key, error->message);
  co_return false;
}

// Callers get no result, so a failed removal shows only in the log.
QCoro::Task<> SecureStore::remove(QString key) {
  std::optional<SecureBackendError> error;
  try {
    const std::shared_ptr<SecureBackend> store = backend();
    error = co_await store->remove(key);
  } catch (...) {
    error = SecureBackendError{exceptionText(std::current_exception())};
  }
  if (error) AppLog::quietFailure(area, QStringLiteral("delete ") + key, error->message);
}

// After a null pointer the next use builds the keyring backend again.
void SecureStore::setBackendForTesting(std::shared_ptr<SecureBackend> backend) {
  state().backend = std::move(backend);
}

void SecureStore::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor

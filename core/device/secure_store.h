#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

#include "core/device/secure_backend.h"

namespace zelmor {

enum class SecureReadState { value, missing, unavailable };

// The result of one `SecureStore::read`: the text is set only with `value`.
struct SecureRead {
  std::optional<QString> text;
  SecureReadState state = SecureReadState::missing;
};

// The app's per-user secure store (the desktop keyring): install id, registration, tunnel keys.
// Nothing here throws: a read tells value, missing or unavailable, and every failure leaves a
// debug line; the first failed read of each key in a process also tracks "keychain_read_failed".
// Values never reach a log line or an event. Event-loop thread only.
class SecureStore {
public:
  static QCoro::Task<SecureRead> read(QString key);
  // False when the backend refused the value.
  static QCoro::Task<bool> write(QString key, QString text);
  static QCoro::Task<> remove(QString key);

  // The backend every operation goes through: the desktop keyring, made at first use.
  static std::shared_ptr<SecureBackend> backend();

  // Replaces the backend (nullptr: the keyring again, made at next use).
  static void setBackendForTesting(std::shared_ptr<SecureBackend> backend);
  // Back to the just-started state: no backend made yet, no failed read reported.
  static void resetForTesting();
};

}  // namespace zelmor

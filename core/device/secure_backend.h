#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace zelmor {

// Why one operation on the platform's secure store failed.
struct SecureBackendError {
  QString message;
};

// What a read of the platform's secure store gave: the text, nothing (no entry under the key), or
// the error that stopped it.
struct SecureBackendRead {
  std::optional<QString> text;
  std::optional<SecureBackendError> error;

  static SecureBackendRead found(QString text) { return {std::move(text), std::nullopt}; }
  static SecureBackendRead notFound() { return {}; }
  static SecureBackendRead failure(QString message) {
    return {std::nullopt, SecureBackendError{std::move(message)}};
  }
};

// The three operations on the platform's per-user secure store. All values are texts. An
// implementation reports failures as values; `SecureStore` also survives one that throws.
class SecureBackend {
public:
  virtual ~SecureBackend() = default;

  virtual QCoro::Task<SecureBackendRead> read(QString key) = 0;
  virtual QCoro::Task<std::optional<SecureBackendError>> write(QString key, QString text) = 0;
  // Removing a key that holds nothing is not an error.
  virtual QCoro::Task<std::optional<SecureBackendError>> remove(QString key) = 0;
};

}  // namespace zelmor

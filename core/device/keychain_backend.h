#pragma once

#include <QString>

#include "core/device/secure_backend.h"

namespace zelmor {

// The secure store over the desktop's keyring (the freedesktop secret service, or KWallet) through
// qtkeychain. "Entry not found" is no value; every other error is a failure. qtkeychain's
// plain-text fallback is never used: a job that would fall back to it is refused.
class KeychainBackend : public SecureBackend {
public:
  // The entries live under `service` in the keyring.
  explicit KeychainBackend(QString service = QStringLiteral("Zelmor"));

  QCoro::Task<SecureBackendRead> read(QString key) override;
  QCoro::Task<std::optional<SecureBackendError>> write(QString key, QString text) override;
  QCoro::Task<std::optional<SecureBackendError>> remove(QString key) override;

private:
  QString _service;
};

}  // namespace zelmor

#pragma once

#include <QSet>
#include <QString>
#include <map>

#include "core/device/secure_backend.h"

namespace zelmor::testing {

// A secure store in memory that fails on demand: reads, writes or removals of chosen keys (or of
// every key) give an error, and a throwing mode checks that callers survive an exception. It
// counts the operations it was asked for.
class FakeSecureBackend : public SecureBackend {
public:
  std::map<QString, QString> values;

  QSet<QString> failingReads;
  QSet<QString> failingWrites;
  QSet<QString> failingRemovals;
  bool failAll = false;   // every operation fails
  bool throwAll = false;  // every operation throws

  int reads = 0;
  int writes = 0;
  int removals = 0;

  static constexpr const char* errorText = "The keyring is locked";

  QCoro::Task<SecureBackendRead> read(QString key) override;
  QCoro::Task<std::optional<SecureBackendError>> write(QString key, QString text) override;
  QCoro::Task<std::optional<SecureBackendError>> remove(QString key) override;

private:
  bool fails(const QSet<QString>& keys, const QString& key) const;
};

}  // namespace zelmor::testing

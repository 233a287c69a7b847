/*
 * Keeps a keyring in a map and answers from coroutines that await nothing, so a caller has its
 * result at once. Each operation counts itself, then asks fails() before it touches the map, so a
 * refused write or removal leaves the values as they were.
 */
#include "tests/core/device/fake_secure_backend.h"

#include <stdexcept>

namespace zelmor::testing {

bool FakeSecureBackend::fails(const QSet<QString>& keys, const QString& key) const {
  // Takes precedence over failAll, and the exception leaves through the coroutine that asked.
  if (throwAll) throw std::runtime_error("keyring crashed");
  return failAll || keys.contains(key);
}

QCoro::Task<SecureBackendRead> FakeSecureBackend::read(QString key) {
  ++reads;
  if (fails(failingReads, key)) co_return SecureBackendRead::failure(QString::fromLatin1(errorText));
  const auto it = values.find(key);
  if (it == values.end()) co_return SecureBackendRead::notFound();
  co_return SecureBackendRead::found(it->second);
}

QCoro::Task<std::optional<SecureBackendError>> FakeSecureBackend::write(QString key, QString text) {
  ++writes;
  if (fails(failingWrites, key)) co_return SecureBackendError{QString::fromLatin1(errorText)};
  values[key] = text;
  co_return std::nullopt;
}

QCoro::Task<std::optional<SecureBackendError>> FakeSecureBackend::remove(QString key) {
  ++removals;
  if (fails(failingRemovals, key)) co_return SecureBackendError{QString::fromLatin1(errorText)};
  values.erase(key);
  co_return std::nullopt;
}

}  // namespace zelmor::testing

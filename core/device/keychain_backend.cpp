#include "core/device/keychain_backend.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace zelmor {

namespace {

const QString refusedFallback = QStringLiteral("refused: the keyring job would store in plain text");

// A job is deleted later, once the awaiting code has read its outcome: the resumption comes from
// a queued call, so the job must outlive its own `finished` signal.
struct LaterDeleter {
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename Job>
using JobHandle = std::unique_ptr<Job, LaterDeleter>;

template <typename Job>
JobHandle<Job> makeJob(const QString& service, const QString& key) {
  JobHandle<Job> job(new Job(service));
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

QString errorText(const QKeychain::Job& job) {
  const QString text = job.errorString();
  return text.isEmpty() ? QStringLiteral("keychain error %1").arg(static_cast<int>(job.error())) : text;
}

// Runs the job and waits for it to finish. False, without running it, when it would use the
// plain-text fallback.
QCoro::Task<bool> run(QKeychain::Job& job) {
  if (job.insecureFallback()) co_return false;
  auto finished = qCoro(&job, &QKeychain::Job::finished);
  job.start();
  co_await finished;
  co_return true;
}

}  // namespace

KeychainBackend::KeychainBackend(QString service) : _service(std::move(service)) {}

QCoro::Task<SecureBackendRead> KeychainBackend::read(QString key) {
  const auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
  if (!co_await run(*job)) co_return SecureBackendRead::failure(refusedFallback);
  switch (job->error()) {
    case QKeychain::NoError:
      co_return SecureBackendRead::found(job->textData());
    case QKeychain::EntryNotFound:
      co_return SecureBackendRead::notFound();
    default:
      co_return SecureBackendRead::failure(errorText(*job));
  }
}

QCoro::Task<std::optional<SecureBackendError>> KeychainBackend::write(QString key, QString text) {
  const auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
  job->setTextData(text);
  if (!co_await run(*job)) co_return SecureBackendError{refusedFallback};
  if (job->error() == QKeychain::NoError) co_return std::nullopt;
  co_return SecureBackendError{errorText(*job)};
}

QCoro::Task<std::optional<SecureBackendError>> KeychainBackend::remove(QString key) {
  const auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
  if (!co_await run(*job)) co_return SecureBackendError{refusedFallback};
  // Nothing stored under the key is what removing it asks for.
  if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  co_return SecureBackendError{errorText(*job)};
}

}  // namespace zelmor

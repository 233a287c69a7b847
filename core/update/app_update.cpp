/*
 * Takes an update from the configured offer to a started installer. `check` compares builds and
 * may call `download`, which leaves the choice of source and the reuse of an earlier file to
 * `_fetch` and the streaming and hashing to `_fetchFrom`; `install` hashes the file once more and
 * starts it. They share one `State`, whose changes are announced through the change counter.
 * `load` has to run after the preferences are loaded, or nothing is written to them.
 */
#include "core/update/app_update.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <algorithm>
#include <stdexcept>

#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/config/remote_config.h"
#include "core/platform/paths.h"
#include "core/platform/preferences.h"
#include "core/platform/qt_http_client.h"

namespace zelmor {

namespace {

const QString autoKey = QStringLiteral("update.auto");
const QString readyBuildKey = QStringLiteral("update.readyBuild");
const QString area = QStringLiteral("Update");

struct State {
  UpdateState state = UpdateState::none;
  double progress = 0;
  std::optional<QString> installerPath;
  // What the installer of this run was verified as, for the check right before it starts.
  std::optional<QString> verifiedDigest;
  std::optional<qint64> verifiedSize;
  // Read once in `load`, so the value a download stores during this run does not alter it.
  std::optional<qint64> previousReadyBuild;
  // Whether the preferences were loaded when `load` ran; both preference writes in this file
  // depend on it.
  bool storeTaken = false;
  AppUpdate::ClientFactory clientFactory;
  AppUpdate::Starter starter;
};

State& store() {
  static State instance;
  return instance;
}

// The application object owns the counter; the `QPointer` turns null when that object deletes it,
// so no dangling pointer stays behind.
QPointer<ChangeCounter>& counter() {
  static QPointer<ChangeCounter> instance;
  return instance;
}

std::unique_ptr<HttpClient> makeClient() {
  if (store().clientFactory) return store().clientFactory();
  QtHttpClient::Options options;
  const QString caFile = AppConfig::apiCaCertificates();
  if (!caFile.isEmpty()) {
    options.extraCaCertificates = QtHttpClient::certificatesFromFile(caFile);
    // A configured file that yields no certificates is only logged, and the client is still made
    // without extra ones.
    if (options.extraCaCertificates.isEmpty())
      AppLog::quietFailure(area, QStringLiteral("reading ") + caFile, QStringLiteral("no certificates"));
  }
  return std::make_unique<QtHttpClient>(std::move(options));
}

bool startDetached(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

// The SHA-256 of the file as lower-case hexadecimal, and its length; none when it cannot be read.
std::optional<std::pair<QString, qint64>> fileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return std::nullopt;
  return std::make_pair(QString::fromLatin1(hash.result().toHex()), file.size());
}

// Leaves out the execute bit, which is added separately for the folder and, just before the start,
// for the installer.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

const QStringList AppUpdate::installerSwitches{
    QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
    QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/UPDATE")};

void AppUpdate::load() {
  store().storeTaken = Preferences::isLoaded();
  store().previousReadyBuild = Preferences::intValue(readyBuildKey);
  _evaluate();
}

std::optional<UpdateInfo> AppUpdate::info() {
  return UpdateInfo::from(RemoteConfig::section());
}

qint64 AppUpdate::currentBuild() {
  bool ok = false;
  const qint64 build = AppInfo::build().toLongLong(&ok);
  // With an unparsable build counted as 0, an offer whose latest build is 1 or more is available,
  // and one whose minimum is 1 or more is required.
  return ok ? build : 0;
}

bool AppUpdate::isAvailable() {
  const std::optional<UpdateInfo> offer = info();
  // Strictly less: build 119 is offered 120, build 120 is not.
  return offer && currentBuild() < offer->latestBuild;
}

bool AppUpdate::isRequired() {
  const std::optional<UpdateInfo> offer = info();
  return offer && currentBuild() < offer->minBuild;
}

bool AppUpdate::autoUpdate() {
  return Preferences::boolValue(autoKey).value_or(true);
}

void AppUpdate::setAutoUpdate(bool on) {
  // Without the store the choice is not kept, yet the counter is still raised.
  if (store().storeTaken) Preferences::setBool(autoKey, on);
  _raise();
}

UpdateState AppUpdate::state() {
  return store().state;
}

double AppUpdate::progress() {
  return store().progress;
}

std::optional<QString> AppUpdate::installerPath() {
  return store().installerPath;
}

ChangeCounter& AppUpdate::changed() {
  // Made at first use, once the application object exists, and owned by it.
  if (!counter()) counter() = new ChangeCounter(QCoreApplication::instance());
  return *counter();
}

void AppUpdate::_raise() {
  changed().raise();
}

QString AppUpdate::folder() {
  return Paths::temp() + QStringLiteral("/ZelmorUpdate");
}

QString AppUpdate::installerName(qint64 build) {
  return QStringLiteral("ZelmorSetup-%1.exe").arg(build);
}

QStringList AppUpdate::secureSources(const UpdateInfo& offer) {
  QStringList sources;
  if (offer.url) sources << *offer.url;
  sources << offer.mirrors;
  sources.removeIf([](const QString& source) { return !source.startsWith(QStringLiteral("https://")); });
  return sources;
}

void AppUpdate::_evaluate() {
  State& s = store();
  // A running download, a ready installer and a started installation survive a new evaluation.
  // `failed` does not: it becomes `available` again while the offer is newer, which lets the next
  // `check` retry.
  if (s.state != UpdateState::downloading && s.state != UpdateState::ready &&
      s.state != UpdateState::installing)
    s.state = isAvailable() ? UpdateState::available : UpdateState::none;
  _raise();
}

QCoro::Task<> AppUpdate::check() {
  _evaluate();
  // A required update is downloaded even with auto-update off.
  if (store().state == UpdateState::available && (autoUpdate() || isRequired())) co_await download();
}

QCoro::Task<bool> AppUpdate::download() {
  State& s = store();
  if (s.state == UpdateState::downloading) co_return false;
  if (s.state == UpdateState::ready) co_return true;
  std::optional<UpdateInfo> offer = info();
  if (!offer) co_return false;
  // Set before the first suspension, so a second call made while this one waits sees `downloading`
  // and returns false.
  s.state = UpdateState::downloading;
  s.progress = 0;
  _raise();
  std::optional<QString> path;
  try {
    // `_fetch` may replace the offer through this reference, which stays valid across suspensions
    // because the offer lives in this coroutine's frame.
    path = co_await _fetch(*offer);
  } catch (...) {
    path.reset();
  }
  if (path) {
    // Uses the offer as `_fetch` left it, so the stored build is the one that was downloaded.
    if (s.storeTaken) Preferences::setInt(readyBuildKey, offer->latestBuild);
    s.installerPath = path;
    s.state = UpdateState::ready;
  } else {
    s.state = UpdateState::failed;
  }
  _raise();
  co_return s.state == UpdateState::ready;
}

QCoro::Task<std::optional<QString>> AppUpdate::_fetch(UpdateInfo& offer) {
  State& s = store();
  // A plain base (or a copy cached earlier) could name any file with a digest to match it.
  if (!RemoteConfig::isOverHttps()) {
    const bool secure = co_await RemoteConfig::refresh({.force = true, .httpsOnly = true});
    const std::optional<UpdateInfo> again = secure ? info() : std::nullopt;
    if (!again) {
      qDebug().noquote() << QStringLiteral("[Update] no offer over HTTPS");
      co_return std::nullopt;
    }
    // Hands the new offer back to `download` too, so the build number recorded there matches the
    // file.
    offer = *again;
  }
  const QStringList sources = secureSources(offer);
  // Without a digest nothing could be verified, so no request is made.
  if (sources.isEmpty() || !offer.sha256) co_return std::nullopt;

  const QString dir = folder();
  if (!QDir().mkpath(dir)) co_return std::nullopt;
  // The owner's execute bit is what permits entering a folder.
  QFile::setPermissions(dir, ownerOnly | QFileDevice::ExeOwner);
  const QString target = dir + QLatin1Char('/') + installerName(offer.latestBuild);
  // A complete installer from an earlier download is reused without any request. The comparison is
  // exact, with lower-case digits on the file's side.
  if (const auto existing = fileDigest(target); existing && existing->first == *offer.sha256) {
    s.verifiedDigest = existing->first;
    s.verifiedSize = existing->second;
    co_return target;
  }
  // Sources are tried in order until one verifies; an exception from one is logged and the next
  // gets its turn.
  for (const QString& source : sources) {
    bool verified = false;
    try {
      verified = co_await _fetchFrom(source, target, offer);
    } catch (const std::exception& error) {
      AppLog::quietNote(area, source, QString::fromUtf8(error.what()));
    }
    if (verified) {
      // The digest in `_fetchFrom` covers the bytes handed to the file; this one reads back what
      // is stored, and becomes the reference `install` checks against.
      const auto written = fileDigest(target);
      s.verifiedDigest = written ? std::optional(written->first) : std::nullopt;
      s.verifiedSize = written ? std::optional(written->second) : std::nullopt;
      if (written && written->first == *offer.sha256) co_return target;
    }
    // Reached after any failed attempt, so no partial or mismatched installer stays under the
    // target name.
    QFile::remove(target);
  }
  co_return std::nullopt;
}

// Parameters are taken by value so that the coroutine owns its copies while it is suspended.
QCoro::Task<bool> AppUpdate::_fetchFrom(QString source, QString target, UpdateInfo offer) {
  State& s = store();
  std::unique_ptr<HttpClient> client = makeClient();
  if (!client) throw std::runtime_error("no HTTP client");

  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
    throw std::runtime_error(file.errorString().toStdString());
  // The permissions given to `open` matter when the file is created; this call also covers one
  // that already existed.
  file.setPermissions(ownerOnly);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  s.progress = 0;

  std::optional<int> status;
  std::optional<qint64> expected = offer.size;
  // The length the server announces serves only the progress figure; it never changes this limit.
  const qint64 limit = offer.size.value_or(maxInstallerBytes);
  qint64 count = 0;
  bool tooLong = false;
  QString writeError;

  HttpStreamRequest request;
  request.url = source;
  request.sendTimeout = request.headersTimeout = connectTimeout;
  request.bodyTimeout = bodyTimeout;
  request.chunkTimeout = chunkTimeout;
  request.onHeaders = [&status, &expected](int answered, std::optional<qint64> length) {
    status = answered;
    if (!expected) expected = length;
  };
  HttpChunkHandler onChunk = [&](const QByteArray& chunk) {
    // Keeps the body of an error answer out of the installer file.
    if (status != 200) return false;
    // With a limit of 1000 and 900 bytes received, a chunk of 200 gives 1100: it is not written,
    // and `tooLong` rules out verification.
    if (count + chunk.size() > limit) {
      tooLong = true;  // more than the offer's size: it cannot match, and is read no further
      count += chunk.size();
      return false;
    }
    if (file.write(chunk) != chunk.size()) {
      writeError = file.errorString();
      return false;
    }
    // Hashed only after the full write, so digest and count cover the same bytes unless the limit
    // was passed.
    hash.addData(chunk);
    count += chunk.size();
    // 250 of 1000 bytes give 0.25. An unknown or zero length leaves progress at 0, and the clamp
    // holds it at 1 when more arrives than was announced.
    if (expected && *expected >= 1) s.progress = std::clamp(double(count) / double(*expected), 0.0, 1.0);
    _raise();
    return true;
  };
  const HttpStreamResult result = co_await client->streamGet(request, onChunk);
  client.reset();
  // Reasons for which the handler itself stopped come before the client's result, so the log names
  // the write error or the HTTP status instead of a general failure.
  if (!writeError.isNull()) throw std::runtime_error("writing the installer: " + writeError.toStdString());
  const std::optional<int> answered = result.status ? result.status : status;
  if (answered && *answered != 200) {
    AppLog::quietNote(area, source, QStringLiteral("HTTP %1").arg(*answered));
    co_return false;
  }
  if (!result.ok()) throw std::runtime_error(result.error.toStdString());
  if (!answered) throw std::runtime_error("no answer");
  // Writes are buffered, so a full disk may show only here; `close` returns no result to test.
  if (!file.flush()) throw std::runtime_error(file.errorString().toStdString());
  file.close();
  const QString digest = QString::fromLatin1(hash.result().toHex());
  // When the offer gives no size, the digest decides alone, within the general limit.
  const bool verified =
      !tooLong && (!offer.size || count == *offer.size) && offer.sha256 && digest == *offer.sha256;
  AppLog::quietNote(
      area, source,
      QStringLiteral("%1 bytes, %2")
          .arg(count)
          .arg(verified ? QStringLiteral("verified") : QStringLiteral("checksum or size mismatch")));
  co_return verified;
}

bool AppUpdate::install() {
  State& s = store();
  if (!s.installerPath) return false;
  const QString path = *s.installerPath;
  const auto fail = [&s] {
    s.state = UpdateState::failed;
    _raise();
    return false;
  };
  // The file may have been replaced since it was verified: it runs only as it was checked.
  const auto now = fileDigest(path);
  // A missing or unreadable file counts as changed, and so does an absent recorded digest or size,
  // since an empty optional equals no value.
  if (!now || now->first != s.verifiedDigest || now->second != s.verifiedSize) {
    AppLog::quietNote(area, path, QStringLiteral("changed since its check, deleted"));
    QFile::remove(path);
    s.installerPath.reset();
    return fail();
  }
  // Announced before the start, so listeners see `installing` while the program is being launched.
  s.state = UpdateState::installing;
  _raise();
  bool started = false;
  try {
    QFile::setPermissions(path, ownerOnly | QFileDevice::ExeOwner);
    started = s.starter ? s.starter(path, installerSwitches) : startDetached(path, installerSwitches);
  } catch (...) {
    started = false;
  }
  if (!started) {
    AppLog::quietNote(area, path, QStringLiteral("the installer did not start"));
    // The file and its path are kept here, unlike after a changed digest, so `install` can be
    // called again.
    return fail();
  }
  return true;
}

bool AppUpdate::readySinceLastRun() {
  const State& s = store();
  const std::optional<UpdateInfo> offer = info();
  // If an earlier run stored build 120 and the offer is still 120, this holds once this run has
  // the installer ready. After a first download of 120 it stays false, because the earlier value
  // was empty or another build.
  return offer && s.state == UpdateState::ready && s.installerPath &&
         s.previousReadyBuild == offer->latestBuild;
}

void AppUpdate::setClientFactoryForTesting(ClientFactory factory) {
  store().clientFactory = std::move(factory);
}

void AppUpdate::setStarterForTesting(Starter starter) {
  store().starter = std::move(starter);
}

void AppUpdate::resetForTesting() {
  store() = State{};
  // The existing counter is reset in place, so references obtained from `changed` remain valid.
  if (counter()) counter()->resetForTesting();
}

}  // namespace zelmor

/*
 * Supplies flag images by path, looking in memory, then in a disk folder, then on the
 * configuration API. `image` and `prefetch` start the work through `_startLoading`; `_fromDisk`
 * goes on to `_fetch` when the disk has no usable image, and both end in `_store`, which raises
 * `loaded`. The path sets in the shared state keep a disk read or download from being started
 * twice, and the epoch, compared after each suspension, stops work begun before a reset from
 * changing the new state.
 */
#include "core/servers/server_flags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSaveFile>

#include "core/api/config_api.h"
#include "core/platform/paths.h"
#include "core/runtime/tasks.h"
#include "core/runtime/worker.h"
#include "core/servers/server_catalog.h"

namespace zelmor {

namespace {

struct State {
  QHash<QString, QByteArray> memory;
  QSet<QString> triedDisk;
  // Gate for downloads: a path in `triedDisk` but not here is either still being read or was found
  // on disk.
  QSet<QString> diskDone;
  QSet<QString> inFlight;
  // Becomes null by itself when the application object that owns the counter is destroyed.
  QPointer<ChangeCounter> loaded;
  // Work that outlives a reset must not touch the new state.
  quint64 epoch = 0;
};

State& state() {
  static State instance;
  return instance;
}

// "", "." and ".." name the folder itself or its parent: such a flag is kept in memory only.
bool storable(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..");
}

bool isFlag(const QByteArray& bytes) {
  return bytes.size() <= ServerFlags::maxImageBytes && ServerFlags::isImage(bytes);
}

// Reads one byte past the limit, so a file that is too large comes back with 1,048,577 bytes and
// `isFlag` turns it down without the rest being read.
std::optional<QByteArray> readFile(const QString& filePath) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.read(ServerFlags::maxImageBytes + 1);
}

// Through a temporary file and a rename, so a write cut short never leaves half an image that
// would pass for a flag on every later start.
void writeFile(const QString& folder, const QString& filePath, const QByteArray& bytes) {
  if (!QDir().mkpath(folder)) return;
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) return;
  // After a short write the temporary file is discarded and a file already at the target path
  // stays as it was.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return;
  }
  file.commit();
}

// Takes the path off the downloads in flight however the download ends.
struct InFlight {
  QString path;
  quint64 epoch;
  ~InFlight() {
    // After a reset the same path may belong to a newer download, whose mark must not be removed
    // by the old one.
    if (state().epoch == epoch) state().inFlight.remove(path);
  }
};

}  // namespace

std::optional<QByteArray> ServerFlags::image(const QString& path) {
  const auto held = state().memory.constFind(path);
  if (held != state().memory.cend()) return *held;
  _startLoading(path);
  return std::nullopt;
}

void ServerFlags::prefetch(const std::vector<ServerPtr>& servers) {
  for (const ServerPtr& server : servers) {
    if (!server->flag || ServerCatalog::hasOwnFlag(*server) || state().memory.contains(*server->flag))
      continue;
    _startLoading(*server->flag);
  }
}

// The first request for a path reads the disk, and later ones do nothing while that read runs.
// Once the disk is known to lack the image, each request may download, so a failed download is
// retried the next time a view asks.
void ServerFlags::_startLoading(const QString& path) {
  State& s = state();
  if (!s.triedDisk.contains(path)) {
    s.triedDisk.insert(path);
    spawn(_fromDisk(path));
  } else if (s.diskDone.contains(path)) {
    spawn(_fetch(path));
  }
}

// The path is taken by value because the coroutine goes on after the caller's reference may have
// ended.
QCoro::Task<> ServerFlags::_fromDisk(QString path) {
  const quint64 epoch = state().epoch;
  const QString name = fileName(path);
  std::optional<QByteArray> bytes;
  if (storable(name)) {
    const QString filePath = folder() + QLatin1Char('/') + name;
    // A named closure: GCC 12 destroys a closure temporary inside a co_await twice.
    auto read = [filePath] { return readFile(filePath); };
    try {
      bytes = co_await onWorker(std::move(read));
    } catch (...) {
      bytes.reset();
    }
  }
  if (state().epoch != epoch) co_return;
  if (bytes && isFlag(*bytes)) {
    _store(path, std::move(*bytes));
    co_return;
  }
  // Set before the download starts, so that requests after a failed download go straight to
  // `_fetch`.
  state().diskDone.insert(path);
  co_await _fetch(path);
}

QCoro::Task<> ServerFlags::_fetch(QString path) {
  if (state().inFlight.contains(path)) co_return;
  state().inFlight.insert(path);
  // Created right after the insert and before the first suspension, so every later exit, an
  // exception included, takes the path off again.
  const InFlight mark{path, state().epoch};
  const QString apiPath = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
  std::optional<QByteArray> body = co_await ConfigApi::get(apiPath);
  if (state().epoch != mark.epoch || !body || !isFlag(*body)) co_return;
  const QString name = fileName(path);
  if (storable(name)) {
    const QString dir = folder();
    const QString filePath = dir + QLatin1Char('/') + name;
    auto write = [dir, filePath, bytes = *body] { writeFile(dir, filePath, bytes); };
    try {
      co_await onWorker(std::move(write));
    } catch (...) {
      // The image still reaches memory; the next start downloads it again.
    }
    if (state().epoch != mark.epoch) co_return;
  }
  // Reached after the disk write has ended, whether or not it succeeded, so views hear of the
  // image only then.
  _store(path, std::move(*body));
}

void ServerFlags::_store(const QString& path, QByteArray bytes) {
  state().memory.insert(path, std::move(bytes));
  loaded().raise();
}

// "/flags/de.png" becomes "flags_de.png": outer slashes go, inner ones turn into "_", so the name
// cannot lead into another folder. A path of slashes alone gives an empty name, which `storable`
// refuses.
QString ServerFlags::fileName(const QString& path) {
  qsizetype begin = 0;
  qsizetype end = path.size();
  while (begin < end && path.at(begin) == QLatin1Char('/'))
    ++begin;
  while (end > begin && path.at(end - 1) == QLatin1Char('/'))
    --end;
  QString name = path.mid(begin, end - begin);
  for (QChar& unit : name)
    if (!unit.isLetter() && !unit.isNumber() && unit != QLatin1Char('.') && unit != QLatin1Char('='))
      unit = QLatin1Char('_');
  return name;
}

// Bytes are compared as unsigned because `char` may be signed, and 0x89 would then never match.
// Each size test comes before the indexing it protects.
bool ServerFlags::isImage(const QByteArray& bytes) {
  const auto at = [&bytes](qsizetype index) { return static_cast<unsigned char>(bytes.at(index)); };
  if (bytes.size() >= 9 && at(0) == 0x89 && at(1) == 0x50 && at(2) == 0x4E && at(3) == 0x47) return true;
  if (bytes.size() >= 4 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return true;
  return bytes.size() >= 13 && bytes.startsWith("RIFF") && at(8) == 0x57 && at(9) == 0x45;
}

QString ServerFlags::folder() {
  return Paths::temp() + QStringLiteral("/ServerFlags");
}

ChangeCounter& ServerFlags::loaded() {
  QPointer<ChangeCounter>& counter = state().loaded;
  // Made at first use, once the application object exists, and owned by it.
  if (!counter) counter = new ChangeCounter(QCoreApplication::instance());
  return *counter;
}

QSet<QString> ServerFlags::_triedDisk() {
  return state().triedDisk;
}

QSet<QString> ServerFlags::_diskDone() {
  return state().diskDone;
}

QSet<QString> ServerFlags::_inFlight() {
  return state().inFlight;
}

void ServerFlags::storeForTesting(const QString& path, QByteArray bytes) {
  _store(path, std::move(bytes));
}

// The counter object is kept so that views connected to it stay connected, and the epoch goes up
// rather than back to 0 so that running work can tell that its state is gone.
void ServerFlags::resetForTesting() {
  State& s = state();
  const QPointer<ChangeCounter> counter = s.loaded;
  const quint64 epoch = s.epoch + 1;
  s = State{};
  s.epoch = epoch;
  s.loaded = counter;
  if (counter) counter->resetForTesting();
}

}  // namespace zelmor

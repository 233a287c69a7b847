#include "ui/desktop/exclusions/running_programs.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/runtime/worker.h"

namespace zelmor {

namespace {

// The real user id of a process from its status file ("Uid:\treal\teffective\t..."); none when
// the file cannot be read or has no such line.
std::optional<unsigned int> realUid(const QString& statusPath) {
  QFile status(statusPath);
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  // Proc files report no size, so they are read up to a bound rather than to their end; a status
  // file is a few kilobytes with the line near its top.
  constexpr qint64 bound = 16 * 1024;
  for (const QByteArray& line : status.read(bound).split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    bool ok = false;
    const unsigned int uid = line.mid(4).simplified().split(' ').value(0).toUInt(&ok);
    return ok ? std::optional<unsigned int>(uid) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

QSet<QString> readRunningPrograms(const QString& procFolder, unsigned int uid) {
  QSet<QString> names;
  const QDir folder(procFolder);
  for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    entry.toULongLong(&numeric);
    if (!numeric) continue;
    const QString process = folder.filePath(entry);
    if (realUid(process + QStringLiteral("/status")) != uid) continue;
    // A kernel thread has no executable; an other user's link cannot be read.
    QString target = QFileInfo(process + QStringLiteral("/exe")).symLinkTarget();
    if (target.isEmpty()) continue;
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    const QString name = target.section(QLatin1Char('/'), -1);
    if (!name.isEmpty()) names.insert(name);
  }
  return names;
}

QCoro::Task<QSet<QString>> runningPrograms(QString procFolder) {
  // Failures stay on the worker: no exception crosses the wait.
  auto work = [folder = std::move(procFolder), uid = ::getuid()]() -> QSet<QString> {
    try {
      return readRunningPrograms(folder, uid);
    } catch (...) {
      return {};
    }
  };
  QSet<QString> names = co_await onWorker(std::move(work));
  co_return names;
}

}  // namespace zelmor

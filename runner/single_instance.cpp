#include "runner/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace zelmor {

SingleInstance::SingleInstance(QString folder)
    : _folder(folder.isEmpty() ? runtimeFolder() : std::move(folder)) {}

QString SingleInstance::runtimeFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const {
  return QDir(_folder).filePath(socketName);
}

SingleInstance::Role SingleInstance::claim() {
  if (_folder.isEmpty()) {
    // Never a relative path in whatever the current folder is.
    _problem = QStringLiteral("no private runtime folder");
    return Role::unguarded;
  }
  _lock = std::make_unique<QLockFile>(QDir(_folder).filePath(lockName));
  // Stale only when its process is gone: a long-running instance keeps its lock.
  _lock->setStaleLockTime(0);
  if (_lock->tryLock(0)) return Role::first;
  switch (_lock->error()) {
    case QLockFile::LockFailedError:
      return Role::second;
    case QLockFile::PermissionError:
      _problem = QStringLiteral("no permission to create %1").arg(QDir(_folder).filePath(lockName));
      break;
    default:
      _problem = QStringLiteral("cannot create %1").arg(QDir(_folder).filePath(lockName));
      break;
  }
  _lock.reset();
  return Role::unguarded;
}

}  // namespace zelmor

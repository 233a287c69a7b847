#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace zelmor {

// One running app per user: a lock file in the user's runtime folder, held for the life of the
// process. The folder is the user's own (owner checked, mode 0700), so no other user can take the
// name first or reach the socket beside it.
class SingleInstance {
public:
  static inline const QString lockName = QStringLiteral("ZelmorVPN.SingleInstance.lock");
  static inline const QString socketName = QStringLiteral("ZelmorVPN.SingleInstance");

  enum class Role {
    // Holds the lock: listens for a second start.
    first,
    // Another live process holds the lock.
    second,
    // The lock could not be used at all (see `problem`): runs as the first instance, without
    // the lock and without listening.
    unguarded,
  };

  // `folder`: where the lock and the socket live; empty: the user's runtime folder.
  explicit SingleInstance(QString folder = {});

  // Tries the lock once, without waiting. A lock left by a process that is gone is taken over;
  // a live holder keeps it however old it is.
  Role claim();
  // Why the role is `unguarded`.
  QString problem() const { return _problem; }

  QString folder() const { return _folder; }
  QString socketPath() const;

  // The user's runtime folder, empty when Qt finds none it can trust.
  static QString runtimeFolder();

private:
  QString _folder;
  QString _problem;
  std::unique_ptr<QLockFile> _lock;
};

}  // namespace zelmor

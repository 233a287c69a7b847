#pragma once

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>

namespace zelmor {

// The programs the user runs now, by the file name of each process's executable, read from the
// proc folder on a worker thread: the processes whose real user id is the caller's, each program
// once, the name as it is (" (deleted)" dropped from a replaced binary). Entries that cannot be
// read (kernel threads, other users' processes, processes that ended meanwhile) are skipped; a
// missing folder gives the empty set. Never fails.
QCoro::Task<QSet<QString>> runningPrograms(QString procFolder = QStringLiteral("/proc"));

// The same, read on the calling thread.
QSet<QString> readRunningPrograms(const QString& procFolder, unsigned int uid);

}  // namespace zelmor

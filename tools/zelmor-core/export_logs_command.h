#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core export-logs`: loads the stores the diagnostics bundle reads as start-up does, makes
// the one connection controller, waits for its first status (at most `statusWait`), exports the
// bundle and prints its path (exit code 1 when the export failed). `startLog` opens the app log.
QCoro::Task<int> exportLogsCommand(QStringList arguments, bool (*startLog)(const QStringList&));

}  // namespace zelmor::cli

#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core update [--install]`: a forced refresh of the remote configuration, then the app
// update's check as start-up runs it; prints "state <name>", "installer <path>" once the verified
// installer is ready and "ready since last run <true|false>". With --install it then starts the
// installer and prints "install started" or "install failed" (exit code 1). `startLog` opens the
// app log; other arguments: exit code 2.
QCoro::Task<int> updateCommand(QStringList arguments, bool (*startLog)(const QStringList&));

}  // namespace zelmor::cli

#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core servers [--refresh] [--fail HOST]... [--work HOST]... [--probe] [--flags]`: the
// server catalogue as start-up loads it, refreshed, with the given health marks, and optionally
// probed and with its flags loaded; printed one fact a line. `startLog` opens the app log.
QCoro::Task<int> serversCommand(QStringList arguments, bool (*startLog)(const QStringList&));

}  // namespace zelmor::cli

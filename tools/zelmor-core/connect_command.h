#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core connect [HOST]`: loads the stores as start-up does, fetches the server list, runs a
// connection run (from HOST when given), prints "traffic rx=<n> tx=<n>" while connected,
// disconnects and prints the run's "connect" and "tunnel" log lines as "[tag] text". Exit 0 only
// when the run ended connected and the tunnel then went down; 1 otherwise; 2 for arguments it
// cannot use (an unknown HOST among them).
QCoro::Task<int> connectCommand(QStringList arguments, bool (*startLog)(const QStringList&));

}  // namespace zelmor::cli

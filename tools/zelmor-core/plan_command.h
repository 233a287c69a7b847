#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core plan`: the protocol plan of every server as start-up would make it (the stored
// country, the AmneziaWG keys from the keyring when it holds them, the stored protocol and split
// tunnelling settings), after a refresh of the configuration and the server list. Prints the
// chosen and effective mode, the modes offered, then per server its plan, double-hop entry, load
// and region. `startLog` opens the app log.
QCoro::Task<int> planCommand(QStringList arguments, bool (*startLog)(const QStringList&));

}  // namespace zelmor::cli

#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core start [args...]`: the app's start-up with `args`, then, in place of the desktop,
// one connection controller and one server sync. Prints what the sync left ("device", "region",
// "home", "servers", "awg", "suggested") or "sync stopped at <step>: <error>" (exit 3); exit 1
// when start-up fails.
QCoro::Task<int> startCommand(QStringList arguments);

}  // namespace zelmor::cli

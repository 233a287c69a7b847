#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core support --reason <wire> --email <address> --message <text> [--diagnostics]`: keeps
// the trimmed address as the support page does and sends the ticket, with the diagnostics text
// when asked; prints "sent <id>", else "not sent" (exit code 1). A reason or address the page would
// not take, or other arguments: exit code 2. `startLog` opens the app log.
QCoro::Task<int> supportCommand(QStringList arguments, bool (*startLog)(const QStringList&));

}  // namespace zelmor::cli

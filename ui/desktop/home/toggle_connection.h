#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

namespace zelmor {

class ConnectionController;

// The one-click toggle of the home page and the flyout: it stops the tunnel while it is up or a run
// is busy (so a "connecting" click cancels the run) and connects otherwise, with the source; while
// an update is required it only brings the app window forward.
QCoro::Task<> toggleConnection(ConnectionController& controller, QString source = QStringLiteral("button"));

}  // namespace zelmor

#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

class QWidget;

namespace zelmor {

class ConnectionController;

// The one-click toggle of the home page and the flyout, through the desktop services of the scope
// above `view`: it stops the tunnel while it is up or a run is busy (so a "connecting" click
// cancels the run) and connects otherwise, with the source. A view outside a desktop root (the
// gallery) toggles the controller the same way itself.
QCoro::Task<> toggleConnection(const QWidget* view, ConnectionController& controller,
                               QString source = QStringLiteral("button"));

}  // namespace zelmor

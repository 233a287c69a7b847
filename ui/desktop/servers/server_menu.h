#pragma once

#include <qcoro/qcorotask.h>
#include <QPoint>
#include <QString>
#include <optional>

#include "core/servers/server.h"

class QWidget;

namespace zelmor {

// The context menu of a servers-table row, opened with its corner at the pointer: connect, the
// three modes to connect through (for every server), favourite and ping. It completes with the
// chosen entry's value ("connect", "via:turbo", "via:stealth", "via:ghost", "favorite", "ping")
// or none when it was dismissed or its parent went away.
class ServerMenu {
public:
  static QCoro::Task<std::optional<QString>> run(const Server& server, QPoint globalPosition, QWidget* owner);
};

}  // namespace zelmor

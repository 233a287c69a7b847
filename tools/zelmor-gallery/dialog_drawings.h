#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The dialogs (the group "dialogs") and the command palette (the group "command-palette") over the
// home page, 1200 × 780, each one frame 3 s after it opened, written as <name>-<light|dark>.png:
//   dialogs: close, double-vpn-off, double-vpn-on (connected, so confirming reconnects),
//            double-vpn-ghost, ip-check-protected, ip-check-exposed
//   command-palette: all (no query), one-server ("amsterdam"), nothing (a query that finds none)
class DialogDrawings {
public:
  static const QList<Drawing>& dialogs();
  static const QList<Drawing>& palette();
};

}  // namespace zelmor::gallery

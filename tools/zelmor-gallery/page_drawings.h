#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The servers page (the group "servers": all, favorites-empty, connected, menu) and the
// exclusions page with its dialogs (the group "exclusions": off, apps, sites, preset, add-app,
// add-site), each one frame of 1200 × 780, 3 s after it was made, over stores of the gallery's
// own and a connection controller set by hand.
class PageDrawings {
public:
  static const QList<Drawing>& servers();
  static const QList<Drawing>& exclusions();
};

}  // namespace zelmor::gallery

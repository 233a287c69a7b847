#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The home page (the group "home", 1200 × 780) and the tray flyout (the group "flyout", 360 × 452)
// on a connection controller set by hand to each state: idle, connecting, connected,
// disconnecting, failed, service-down, no-servers and blocked for the page; idle, connecting and
// connected for the flyout. Each drawing is one frame, 3 s after it was made, written as
// <state>-<light|dark>.png.
class HomeDrawings {
public:
  static const QList<Drawing>& page();
  static const QList<Drawing>& flyout();
};

}  // namespace zelmor::gallery

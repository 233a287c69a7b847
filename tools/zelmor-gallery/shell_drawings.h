#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The whole shell at 1200 × 780 (the group "shell"), on a connection controller set by hand: the
// status line ready, connecting, protected with rates, blocked and on the servers page, and the
// update pill downloading (42 %), ready and installing. Each drawing is one frame, 3 s after it
// was made, written as <state>-<light|dark>.png.
class ShellDrawings {
public:
  static const QList<Drawing>& all();
};

}  // namespace zelmor::gallery

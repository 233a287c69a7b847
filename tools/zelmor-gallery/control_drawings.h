#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The common controls as gallery drawings (the group "controls"), each with the keys it takes:
//   filled-button        text=<label> enabled=0|1 width=<px>
//   press-scale          pressed=0|1 tap=0|1 shrink=<scale>
//   pop-in               delay=<seconds>
//   readable-column      width=<px>
//   circle-icon-button   icon=<ligature> pressed=0|1
//   screen-background    width=<px> height=<px> colour=<palette role>
//   choice-badge         icon=<ligature> colour=<palette role>
//   picked-check         diameter=<px>
class ControlDrawings {
public:
  static const QList<Drawing>& all();
};

}  // namespace zelmor::gallery

#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The update-required screen as a gallery drawing (the group "update"):
//   update-required   state=none|available|downloading|ready|installing|failed progress=<0..1>
//                     offer=0|1 width=<px> height=<px>
// The offer is build 300 with a minimum of 260, version "3.0.0" and a download page.
class UpdateDrawings {
public:
  static const QList<Drawing>& all();
};

}  // namespace zelmor::gallery

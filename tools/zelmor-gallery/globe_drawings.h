#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The dot globe (the group "globe") and the globe dial (the group "dial") as gallery drawings:
//   globe   mode=idle|spinning|protected|failed size=<px> point=<city or empty> lon=<deg> tilt=<deg>
//           (the view faces the point as the dial settles on it, unless lon and tilt say otherwise)
//   dial    state=<hero state> size=<side> point=<city or empty> at=<state>@<seconds>,...
//           (the dial made in `state`, then set to each state of `at` when its time comes; the PNG
//           is the square with its bleed on every side)
class GlobeDrawings {
public:
  static const QList<Drawing>& globe();
  static const QList<Drawing>& dial();
};

}  // namespace zelmor::gallery

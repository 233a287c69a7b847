#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The desktop control kit (the group "kit"): one drawing per control and state, each a sheet of
// one frame named <control>-<state>, so the group writes <control>-<state>-<light|dark>.png.
// Buttons come in the four kinds, each enabled, hovered, pressed and disabled with an icon and a
// key cap, and at heights 51 and 52; tiles enabled, hovered, pressed, disabled and selected;
// switches on, off and disabled; key caps normal, on accent and the return key; mode tiles filled
// and not; sparklines of a day's rates, of zeros and of one value; cards and setting rows.
class KitDrawings {
public:
  static const QList<Drawing>& all();
};

}  // namespace zelmor::gallery

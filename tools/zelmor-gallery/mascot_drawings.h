#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The mascot as gallery drawings (the group "mascot"): a tappable mascot made at time 0, painted
// with its bleed, so a frame is 1.6 × side wide. Its keys:
//   mood=<idle|happy|wave|celebrate|worried|sleepy|peek>   the mood it is made in
//   side=<px>                                             its square's side
//   at=<mood or tap>@<seconds>,...                         mood changes and taps, applied when the
//                                                         stepping reaches them
// Without t a frame shows time 0: a mascot never comes to rest. The sheets: every mood at 0 and
// 1.1 s ("mascot"), one hop of celebrate in 10 frames ("mascot-hop"), a tap on idle over its
// first second ("mascot-tap").
class MascotDrawings {
public:
  static const QList<Drawing>& all();
};

}  // namespace zelmor::gallery

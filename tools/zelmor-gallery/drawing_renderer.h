#pragma once

#include <QImage>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// Renders one frame of a drawing on a transparent canvas: the drawing is made at time 0 on a
// stepped clock and shown, then time moves at 60 frames a second to the options' t (the last step
// on t exactly), or until nothing moves any more when no t is given.
class DrawingRenderer {
public:
  static constexpr double framesPerSecond = 60;
  // A drawing that never comes to rest is painted as it is after this long.
  static constexpr double settleLimitSeconds = 60;

  // The frame, or a null image with the options' errors filled in.
  static QImage render(const Drawing& drawing, FrameOptions& options);
};

}  // namespace zelmor::gallery

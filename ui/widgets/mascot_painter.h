#pragma once

#include <QPainterPath>
#include <QSizeF>
#include <functional>

#include "ui/widgets/mascot_frame.h"

class QPainter;

namespace zelmor {

// Draws one frame of the mascot onto a painter, independent of any widget. Every shape is given
// in a box of 100 × 100 drawing units (origin top left, y down) that fills the mascot's own square,
// centred on a canvas 1.6 times that side, so raised arms, sparkles and glyphs may reach 30 units
// beyond the square on every side. Angles are in degrees, positive clockwise on screen.
class MascotPainter {
public:
  // The canvas' shorter side in drawing units.
  static constexpr double canvasUnits = 160;

  // `frame` gives the frame to draw; `paint` asks it once per paint.
  explicit MascotPainter(std::function<MascotFrame()> frame);

  void paint(QPainter& painter, const QSizeF& canvas) const;

  // One frame on a canvas of `canvas` (logical pixels) from the painter's origin. It computes the
  // motion on a copy of the frame's pose and changes nothing else.
  static void paintFrame(QPainter& painter, const QSizeF& canvas, const MascotFrame& frame);

  // The body's outline at time `t`: a rounded top over a hem of three scallops that wobble; with
  // `still` the hem stands (no wobble at all, not the wobble of time 0).
  static QPainterPath bodyPath(double t, bool still);
  // The hair tuft's turn in degrees for the frame's bob phase; upright with `still`.
  static double tuftAngle(double phase, bool still);

private:
  std::function<MascotFrame()> _frame;
};

}  // namespace zelmor

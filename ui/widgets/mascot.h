#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/widgets/frame_listener.h"
#include "ui/widgets/mascot_frame.h"
#include "ui/widgets/mascot_mood.h"
#include "ui/widgets/mascot_painter.h"
#include "ui/widgets/mascot_state.h"

namespace zelmor {

// The app's animated character. A page chooses its mood and whether it reacts to taps; the bob,
// breathing, blinks, glances, the mood's own motion, the mix from one mood to the next and the tap
// reaction run by themselves on its time `t`: seconds since it was made, on the current clock,
// moved on every frame of the shared frame ticker while it is visible.
//
// It is square (height for width) and draws into the largest square of its rectangle. The drawing
// reaches 0.3 × the side beyond that square on every side, so it is painted by a canvas laid over
// its parent above it, transparent to input; each frame repaints that canvas alone. The square
// takes every pointer press, tappable or not.
class Mascot : public QWidget {
  Q_OBJECT

public:
  // How far the drawing may reach beyond the square on every side, as a share of its side.
  static constexpr double bleed = 0.3;

  Mascot(MascotMood mood, bool tappable, QWidget* parent = nullptr);
  ~Mascot() override;

  MascotMood mood() const { return _state.mood(); }
  // Another mood starts a mix from the pose showing at the current time; the same one does nothing.
  void setMood(MascotMood mood);
  bool isTappable() const { return _state.tappable(); }
  void setTappable(bool tappable) { _state.setTappable(tappable); }

  // The time of the last frame.
  double time() const { return _time; }
  // The frame a paint shows now, with the platform's reduce-motion flag read at this call.
  MascotFrame frame() const;
  // The square the mascot stands in, in its own coordinates.
  QRect square() const;
  // The canvas the drawing is painted on (a sibling laid over the square and its bleed).
  QWidget* canvas() const { return _canvas; }

  QSize sizeHint() const override { return QSize(96, 96); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void onFrame();
  void placeCanvas();

  MascotState _state;
  FrameListener _frames;
  MascotPainter _painter;
  double _time = 0;
  bool _pressed = false;
  QPointer<QWidget> _canvas;
};

}  // namespace zelmor

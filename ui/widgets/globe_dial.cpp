/*
 * Runs an animated dial that is drawn on a separate canvas widget, laid beside the dial in the
 * same parent so that the drawing can reach past the dial's edges. While the dial is shown, a tick
 * fixes the time, advances the spin and asks the canvas to repaint; frame and paintFrame supply
 * the drawing from that state. As a sibling the canvas does not follow the dial by itself, so
 * placeCanvas has to run after changes of place, visibility or parent.
 */
#include "ui/widgets/globe_dial.h"

#include <QEvent>
#include <cmath>

#include "ui/appearance.h"
#include "ui/palette.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/globe_dial_canvas.h"
#include "ui/widgets/globe_dial_painter.h"
#include "ui/widgets/globe_dial_sphere.h"

namespace zelmor {

GlobeDial::GlobeDial(double size, HeroState state, std::optional<GeoPoint> point, QWidget* parent)
    : QWidget(parent),
      _size(size),
      _state(state),
      _point(point),
      _frames([this] { tick(); }),
      _glow(GlobeDialPainter::glowTarget(state), glowFade, &Easing::linear),
      _lit(GlobeDialPainter::litTarget(state), starFade, &Easing::linear) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without a parent the canvas becomes the dial's own child and fills just its rectangle, with no
  // margin for the bleed.
  _canvas = new GlobeDialCanvas(*this, parent ? parent : this);
  const int side = static_cast<int>(std::ceil(size));
  resize(side, side);
  placeCanvas();
}

GlobeDial::~GlobeDial() {
  // A canvas beside the dial belongs to the parent, which may already have deleted it.
  delete _canvas.data();
}

void GlobeDial::setDialSize(double size) {
  if (size == _size) return;
  _size = size;
  const int side = static_cast<int>(std::ceil(size));
  resize(side, side);
  // The size policy is fixed, so the layout must be told that the hint changed.
  updateGeometry();
  placeCanvas();
}

void GlobeDial::setState(HeroState state) {
  // Setting the same state again must not restart the moments and fades below.
  if (state == _state) return;
  _state = state;
  // Read afresh, since the last tick may be older than this change or, while hidden, long past.
  _time = _frames.seconds();
  if (state == HeroState::connected) _connectedAt = _time;
  if (state == HeroState::failed) _failedAt = _time;
  _glow.animateTo(GlobeDialPainter::glowTarget(state));
  _lit.animateTo(GlobeDialPainter::litTarget(state));
  if (_canvas) _canvas->update();
}

void GlobeDial::setPoint(std::optional<GeoPoint> point) {
  _point = point;
  if (_canvas) _canvas->update();
}

QWidget* GlobeDial::canvas() const {
  return _canvas.data();
}

int GlobeDial::bleed() const {
  return static_cast<int>(std::ceil(GlobeDialPainter::bleed(_size, Palette::dark())));
}

GlobeDialFrame GlobeDial::frame() const {
  GlobeDialFrame frame;
  frame.size = _size;
  frame.state = _state;
  frame.point = _point;
  // The time of the last tick or state change, not of this call, so repeated paints between ticks
  // show the same moment.
  frame.t = _time;
  frame.still = Appearance::current().reduceMotion();
  frame.rightToLeft = isRightToLeft();
  frame.connectedAt = _connectedAt;
  frame.failedAt = _failedAt;
  frame.glow = _glow.value();
  frame.lit = _lit.value();
  return frame;
}

void GlobeDial::paintFrame(QPainter& painter) {
  GlobeDialPainter::paint(painter, frame(), _spin);
}

QSize GlobeDial::sizeHint() const {
  const int side = static_cast<int>(std::ceil(_size));
  return {side, side};
}

bool GlobeDial::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::ParentChange:
      // Qt hides a widget when its parent changes; placeCanvas shows it again unless the dial is
      // hidden.
      if (_canvas) _canvas->setParent(parentWidget() ? parentWidget() : this);
      placeCanvas();
      break;
    case QEvent::Show:
      _frames.setActive(true);
      placeCanvas();
      break;
    case QEvent::Hide:
      _frames.setActive(false);
      // Needed because hiding the dial does not hide a sibling.
      placeCanvas();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::LayoutDirectionChange:
      placeCanvas();
      break;
    default:
      break;
  }
  return handled;
}

void GlobeDial::tick() {
  _time = _frames.seconds();
  // Once per frame; the paints of this frame find the view at its time already and move nothing.
  _spin.advance(GlobeDialSphere::modeOf(_state), _point, Appearance::current().reduceMotion(), _time);
  placeCanvas();  // the bleed follows the theme
  if (_canvas) _canvas->update();
}

void GlobeDial::placeCanvas() {
  if (!_canvas) return;
  if (_canvas->parentWidget() == this) {
    _canvas->setGeometry(rect());
  } else {
    const int margin = bleed();
    // A dial of 200 at (50, 50) with a margin of 13 gives a canvas of 226 at (37, 37).
    _canvas->setGeometry(geometry().adjusted(-margin, -margin, margin, margin));
  }
  // isHidden stays false when just an ancestor is hidden; Qt then hides the canvas together with
  // that ancestor.
  _canvas->setVisible(!isHidden());
  // Above the dial and whatever comes after it; raised only when something came above it.
  if (const QWidget* parent = _canvas->parentWidget(); parent && parent->children().constLast() != _canvas)
    _canvas->raise();
}

}  // namespace zelmor

/*
 * Runs the mascot widget: it keeps the time, passes moods and taps to the state, and steers a
 * separate canvas that shows the drawing. A frame tick stores the new time and asks the canvas to
 * repaint; its callback then has the painter fetch frame() for that time. With a parent, the
 * canvas is a sibling and not a child, so moves, resizes, reparenting and explicit hiding have to
 * be carried over to it here.
 */
#include "ui/widgets/mascot.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <functional>

#include "ui/appearance.h"

namespace zelmor {

namespace {

// The surface the mascot is painted on: laid over the mascot's square and its bleed, above its
// siblings, and transparent to input so that what lies under the bleed stays usable.
class MascotCanvas : public QWidget {
public:
  MascotCanvas(QWidget* parent, std::function<void(QPainter&)> paint)
      : QWidget(parent), _paint(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("mascotCanvas"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    _paint(painter);
  }

private:
  std::function<void(QPainter&)> _paint;
};

// Tells a hide() on the widget itself from being unseen because an ancestor is hidden. A new
// widget also carries the hidden flag, but not the explicit one, so it does not count.
bool explicitlyHidden(const QWidget& widget) {
  return widget.testAttribute(Qt::WA_WState_ExplicitShowHide) && widget.testAttribute(Qt::WA_WState_Hidden);
}

}  // namespace

Mascot::Mascot(MascotMood mood, bool tappable, QWidget* parent)
    : QWidget(parent), _state(mood), _frames([this] { onFrame(); }), _painter([this] { return frame(); }) {
  _state.setTappable(tappable);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _canvas = new MascotCanvas(parent ? parent : this, [this](QPainter& painter) {
    // The canvas is whole pixels; the drawing's own canvas is exactly 1.6 sides, centred on it.
    const double side = square().width();
    // For a side of 96 the drawing is 153.6 wide, while the canvas is 96 + 2 × 29 = 154, so it
    // starts 0.2 in.
    const double drawn = side * (1 + 2 * bleed);
    painter.translate((_canvas->width() - drawn) / 2, (_canvas->height() - drawn) / 2);
    _painter.paint(painter, QSizeF(drawn, drawn));
  });
  connect(&Appearance::current(), &Appearance::changed, this, [this] {
    if (_canvas) _canvas->update();
  });
  placeCanvas();
}

Mascot::~Mascot() {
  // The canvas may belong to the parent and its callback uses this object, so it must go first. If
  // the parent has already deleted it, the pointer is null and the delete does nothing.
  delete _canvas.data();
}

void Mascot::setMood(MascotMood mood) {
  _state.setMood(mood, _time);
  if (_canvas) _canvas->update();
}

MascotFrame Mascot::frame() const {
  return _state.frame(_time, Appearance::current().reduceMotion());
}

QRect Mascot::square() const {
  const int side = std::min(width(), height());
  return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

void Mascot::onFrame() {
  _time = _frames.seconds();
  if (_canvas) _canvas->update();
}

void Mascot::placeCanvas() {
  if (!_canvas) return;
  QWidget* host = parentWidget() ? parentWidget() : this;
  // setParent() hides a widget, which is why visibility is set again at the end.
  if (_canvas->parentWidget() != host) _canvas->setParent(host);
  const QRect own = square();
  const int margin = static_cast<int>(std::ceil(bleed * own.width()));
  QRect area = own.adjusted(-margin, -margin, margin, margin);
  // square() is in the mascot's coordinates, but a sibling's geometry is in the parent's.
  if (host != this) area.translate(pos());
  _canvas->setGeometry(area);
  _canvas->raise();
  _canvas->setVisible(!explicitlyHidden(*this));
}

bool Mascot::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // Catches up with the clock before the first paint, since no frames moved the time while
      // hidden.
      _time = _frames.seconds();
      _frames.setActive(true);
      placeCanvas();
      break;
    case QEvent::Hide:
      _frames.setActive(false);
      // When an ancestor is hidden the canvas vanishes with it, and keeping its own flag untouched
      // lets it return with the parent.
      if (_canvas && explicitlyHidden(*this)) _canvas->hide();
      break;
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
      placeCanvas();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void Mascot::mousePressEvent(QMouseEvent* event) {
  if (!square().contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void Mascot::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a quick double tap is a tap of its own.
  mousePressEvent(event);
}

void Mascot::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = square().contains(event->position().toPoint());
  // A tap needs a left press and a left release, both inside the square. Releasing another button
  // in between clears `_pressed` and cancels it.
  if (_pressed && inside && event->button() == Qt::LeftButton && _state.tappable()) {
    _state.tap(_time);
    if (_canvas) _canvas->update();
  }
  _pressed = false;
  if (inside) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace zelmor

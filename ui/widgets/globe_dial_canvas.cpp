#include "ui/widgets/globe_dial_canvas.h"

#include <QPainter>

#include "ui/widgets/globe_dial.h"

namespace zelmor {

GlobeDialCanvas::GlobeDialCanvas(GlobeDial& dial, QWidget* parent) : QWidget(parent), _dial(dial) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void GlobeDialCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The square's corner inside the canvas: the bleed, or where the dial sits when this is its child.
  const QPoint corner = parentWidget() == &_dial ? QPoint(0, 0) : _dial.pos() - pos();
  painter.translate(corner);
  _dial.paintFrame(painter);
}

}  // namespace zelmor

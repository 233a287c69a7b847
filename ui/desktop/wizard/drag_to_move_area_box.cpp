/*
 * Turns a left press followed by enough movement into one system move of the window. The press
 * stores its position, moves are measured against it, and a release or the start of the drag
 * clears it. Other buttons and stray moves are ignored, so they pass on to the parent.
 */
#include "ui/desktop/wizard/drag_to_move_area_box.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/desktop/system/desktop_window.h"

namespace zelmor {

DragToMoveAreaBox::DragToMoveAreaBox(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) {
    layout->addWidget(child);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  } else {
    setFixedHeight(emptyHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

void DragToMoveAreaBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  _pressedAt = event->position().toPoint();
}

void DragToMoveAreaBox::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressedAt || !(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  // A drag starts once the pointer left the press's slop, as a system drag would.
  if ((event->position().toPoint() - *_pressedAt).manhattanLength() < QApplication::startDragDistance())
    return;
  // Cleared before the system takes over, so later moves of the same press can't start a second
  // drag, even if the release never arrives here.
  _pressedAt.reset();
  DesktopWindow::instance().startDragging();
}

void DragToMoveAreaBox::mouseReleaseEvent(QMouseEvent* event) {
  _pressedAt.reset();
  event->ignore();
}

}  // namespace zelmor

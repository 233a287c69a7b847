/*
 * Builds a clickable card and turns a left press and release on it into one call of the tap
 * callback. The constructor lays out the content; the two mouse handlers work together through the
 * pressed flag.
 */
#include "ui/desktop/dashboard/tool_tile.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/desktop/dashboard/square_badge.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/wrapped_text.h"

namespace zelmor {

ToolTile::ToolTile(Options options, QWidget* parent) : QWidget(parent), _onTap(std::move(options.onTap)) {
  setCursor(Qt::PointingHandCursor);
  auto* content = new QWidget;
  content->setFixedHeight(contentHeight);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->addWidget(new SquareBadge(options.icon, options.color, 28, 8, 17));
  top->addStretch(1);
  if (options.shortcut) top->addWidget(new Kbd(*options.shortcut, false));
  column->addLayout(top);
  // Takes up what is left of the fixed height, so the badge row stays at the top and the texts at
  // the bottom.
  column->addStretch(1);
  column->addWidget(new StyledText(options.title, [] {
    TextStyle style = DS::body();
    style.size = 13;
    return style;
  }));
  column->addWidget(new WrappedText(
      options.hint,
      [] {
        TextStyle style = DS::caption();
        style.size = 11;
        return style;
      },
      2));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(content, QMargins(14, 14, 14, 14)));
}

void ToolTile::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void ToolTile::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the card and let go outside runs nothing, which lets the user back out of
  // a tap.
  const bool tapped =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the callback, which comes last so that no member is touched after it has run.
  _pressed = false;
  if (tapped && _onTap) _onTap();
}

}  // namespace zelmor

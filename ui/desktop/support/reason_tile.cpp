/*
 * Paints a selectable tile and reports taps on it. A tap does not select the tile: it runs the
 * callback, and the owner answers with setSelected(), which starts the fade. The tween _look runs
 * between 0 (plain) and 1 (chosen) and asks for a repaint as it moves, and paintEvent() mixes the
 * colours from its current value. The title is a child widget, while the icon is painted by hand
 * in the space the layout leaves free.
 */
#include "ui/desktop/support/reason_tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/palette.h"
#include "ui/widgets/color_blend.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal radius = 12;
constexpr int iconSize = 22;
constexpr int padding = 12;

}  // namespace

ReasonTile::ReasonTile(const QString& icon, const QString& title, bool selected, std::function<void()> onTap,
                       QWidget* parent)
    : QWidget(parent),
      _icon(icon),
      _title(title),
      _selected(selected),
      _onTap(std::move(onTap)),
      _look(selected ? 1 : 0, std::chrono::milliseconds(120), Easing::easeOut, [this] { update(); }) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  auto* column = new QVBoxLayout(this);
  // The top margin is 12 + 22 + 6 = 40, which keeps the title below the icon. It must change
  // together with the icon's place in paintEvent().
  column->setContentsMargins(padding, padding + iconSize + 6, padding, padding);
  column->addWidget(new WrappedText(
      title,
      [] {
        return TextStyle{13, 600, 1.3, Palette::ink()};
      },
      2));
  column->addStretch(1);
}

void ReasonTile::setSelected(bool selected) {
  // The owner may call this on tiles whose state stays the same; those start no animation.
  if (_selected == selected) return;
  _selected = selected;
  _look.animateTo(selected ? 1 : 0);
  update();
}

int ReasonTile::heightForWidth(int width) const {
  // A width of 176 gives 80, and 200 gives 90.9, rounded to 91.
  return static_cast<int>(std::lround(width / aspect));
}

QSize ReasonTile::sizeHint() const {
  return QSize(176, heightForWidth(176));
}

void ReasonTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal look = _look.value();
  // Half a pixel inwards, so the border, 1 wide and centred on its path, is not cut at the
  // widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setBrush(ColorBlend::mixed(Palette::elevated(), Palette::accentTint(), look));
  QColor border = Palette::accent();
  // The border fades by its alpha: at 0 it is invisible but still drawn, so the shape keeps its
  // size.
  border.setAlphaF(static_cast<float>(look));
  painter.setPen(QPen(border, 1));
  painter.drawRoundedRect(box, radius, radius);

  MaterialIcon::paint(painter, _icon, QRectF(padding, padding, iconSize, iconSize), Palette::accent());
}

void ReasonTile::mousePressEvent(QMouseEvent* event) {
  // A press of another button clears the flag, so its release is no tap. Accepting the event keeps
  // it from going on to the parent.
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void ReasonTile::mouseReleaseEvent(QMouseEvent* event) {
  // A tap needs the left button both pressed and released on the tile; dragging off before the
  // release cancels it.
  const bool tapped =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  if (tapped && _onTap) _onTap();
}

}  // namespace zelmor

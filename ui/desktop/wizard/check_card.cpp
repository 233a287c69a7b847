/*
 * Shows a tile whose tick is owned by the caller. A tap or Space runs _onToggle and changes
 * nothing here; the box moves only when the caller answers with setTicked. That starts the _look
 * tween, which asks for repaints, and paintEvent blends the ring and the filled box from its
 * current value. The layout margins and boxRect share the same sizes, so the content leaves room
 * for the painted box.
 */
#include "ui/desktop/wizard/check_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/desktop/kit/tint_icon.h"
#include "ui/desktop/wizard/mirrored.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr int padding = 14;
constexpr int gap = 14;
constexpr qreal ringWidth = 1.5;

HoverTile::Options tileOptions(std::function<void()> onTap) {
  HoverTile::Options options;
  options.onTap = std::move(onTap);
  options.radius = CheckCard::tileRadius;
  return options;
}

// Room for the box at the trailing end, whichever side that is.
QMargins paddingFor(Qt::LayoutDirection direction) {
  // 14 + 24 + 14 = 52 pixels stay free at the box's end and 14 on the other sides. QMargins has a
  // fixed left and right, so the wide side has to be chosen by direction.
  const int trailing = padding + CheckCard::box + gap;
  return direction == Qt::RightToLeft ? QMargins(trailing, padding, padding, padding)
                                      : QMargins(padding, padding, trailing, padding);
}

}  // namespace

CheckCard::CheckCard(const QString& icon, bool ticked, std::function<void()> onToggle, QWidget* body,
                     QWidget* parent)
    : HoverTile(tileOptions([this] {
                  // The base is built before _onToggle is initialised, so the lambda captures this
                  // and looks the member up at the tap.
                  if (_onToggle) _onToggle();
                }),
                parent),
      _onToggle(std::move(onToggle)),
      _body(body),
      _ticked(ticked),
      _look(ticked ? 1 : 0, boxChange, Easing::easeOut, [this] { update(); }) {
  setFocusPolicy(Qt::TabFocus);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(gap);
  row->addWidget(new TintIcon(
                     icon, [] { return Palette::accent(); }, iconSize, content),
                 0, Qt::AlignTop);
  body->setParent(content);
  row->addWidget(body, 1);
  setContent(content);
  layout()->setContentsMargins(paddingFor(layoutDirection()));
}

void CheckCard::setTicked(bool ticked) {
  if (ticked == _ticked) return;
  _ticked = ticked;
  _look.animateTo(ticked ? 1 : 0);
  update();
}

QRectF CheckCard::boxRect() const {
  // In a card 400 wide and 61 high, the unmirrored box starts at x = 400 - 14 - 24 = 362 and y =
  // 18.5; dividing by 2.0 keeps the half pixel.
  return mirrored(*this, QRectF(width() - padding - box, (height() - box) / 2.0, box, box));
}

void CheckCard::paintEvent(QPaintEvent* event) {
  HoverTile::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hasFocus()) {
    // Where the keyboard is: a thin accent outline of the tile.
    painter.setPen(QPen(Palette::accent(), ringWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so without this inset of 0.75 the outer half of the outline
    // would fall outside the widget.
    const qreal half = ringWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), tileRadius, tileRadius);
  }
  const QRectF square = boxRect();
  const qreal ticked = _look.value();
  // Both looks are drawn while the box changes: at 0.25 the ring keeps 75% of its alpha and the
  // filled box has 25% opacity.
  if (ticked < 1) {
    QColor ring = Palette::textTertiary();
    ring.setAlphaF(static_cast<float>(ring.alphaF() * (1 - ticked)));
    painter.setPen(QPen(ring, ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2));
  }
  if (ticked > 0) {
    painter.setOpacity(ticked);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawEllipse(square);
    const QRectF mark(square.center().x() - 8, square.center().y() - 8, 16, 16);
    MaterialIcon::paint(painter, QStringLiteral("check"), mark, QColor(0xFF, 0xFF, 0xFF), 600);
  }
}

void CheckCard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    // Holding Space toggles once. The repeats are swallowed too, so they don't reach the base
    // class.
    if (!event->isAutoRepeat() && _onToggle) _onToggle();
    return;
  }
  HoverTile::keyPressEvent(event);
}

void CheckCard::changeEvent(QEvent* event) {
  HoverTile::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange)
    layout()->setContentsMargins(paddingFor(layoutDirection()));
}

void CheckCard::focusInEvent(QFocusEvent* event) {
  HoverTile::focusInEvent(event);
  update();
}

void CheckCard::focusOutEvent(QFocusEvent* event) {
  HoverTile::focusOutEvent(event);
  update();
}

}  // namespace zelmor

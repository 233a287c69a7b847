/*
 * Lays out a settings card as icon, text column and trailing view, and turns a left click on it
 * into the row's action. Painting and the release test share `cardRect`, so the gap below the card
 * is neither drawn nor tappable.
 */
#include "ui/desktop/kit/setting_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// Handed to `StyledText` as a function, so the ink is looked up again for each paint.
TextStyle titleStyle() {
  return {14, 400, 1.45, Palette::ink()};
}

// Scales the alpha the colour already has: 0.5 at an opacity of 0.35 becomes 0.175.
QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

}  // namespace

SettingRow::SettingRow(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setMinimumHeight(minimumRowHeight + spaceBelow);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  setCursor(_options.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* row = new QHBoxLayout(this);
  // The bottom margin includes the gap, which centres the content in the card and not in the
  // taller widget.
  row->setContentsMargins(14, 12, 14, 12 + spaceBelow);
  row->setSpacing(12);
  // Adding a view to the installed layout makes this row its parent, so the row then owns it.
  if (_options.icon) row->addWidget(_options.icon, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(new StyledText(_options.title, titleStyle, this));
  if (!_options.hint.isEmpty()) texts->addWidget(new StyledText(_options.hint, DS::caption, this));
  row->addLayout(texts, 1);
  if (_options.trailing) row->addWidget(_options.trailing, 0, Qt::AlignVCenter);
  setAccessibleName(_options.title);
}

QRectF SettingRow::cardRect() const {
  return QRectF(0, 0, width(), height() - spaceBelow);
}

void SettingRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor fill = _options.highlighted ? Palette::accentTint() : DCard::defaultColor();
  const QColor border =
      _options.highlighted ? withOpacity(Palette::accent(), 0.35) : DCard::defaultBorderColor();
  DCard::paintCard(painter, cardRect(), fill, border);
}

void SettingRow::mousePressEvent(QMouseEvent* event) {
  _pressed = _options.onTap && event->button() == Qt::LeftButton;
  if (!_pressed) QWidget::mousePressEvent(event);
}

void SettingRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = _pressed && cardRect().contains(event->position());
  _pressed = false;
  // `_pressed` is set only when there is an action, so the call needs no further check.
  if (tap) _options.onTap();
}

}  // namespace zelmor

/*
 * Paints a pill with a label and a count, and runs a callback when the button base class reports a
 * click. Selection is fixed at construction and decides the colours; hovering changes only the
 * fill of an unselected chip. `sizeHint` and `paintEvent` use the same fonts and gaps, so a change
 * to one must be matched in the other.
 */
#include "ui/desktop/servers/filter_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr qreal sidePadding = 14;
constexpr qreal countGap = 6;

QFont labelFont() {
  return DesktopTheme::textFont(13, 600);
}

QFont countFont() {
  return DesktopTheme::textFont(12, 500);
}

}  // namespace

FilterChip::FilterChip(const QString& label, int count, bool selected, std::function<void()> onTap,
                       QWidget* parent)
    : QAbstractButton(parent), _label(label), _count(count), _selected(selected) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(label);
  setCheckable(false);
  // An empty callback is not connected, since calling an empty `std::function` throws.
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QSize FilterChip::sizeHint() const {
  // A label 40 wide with a count 14 wide gives 40 + 6 + 14 + 28 = 88.
  const qreal width = QFontMetricsF(labelFont()).horizontalAdvance(_label) + countGap +
                      QFontMetricsF(countFont()).horizontalAdvance(QString::number(_count)) + 2 * sidePadding;
  return QSize(static_cast<int>(std::ceil(width)), chipHeight);
}

void FilterChip::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FilterChip::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void FilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the whole 1-wide border inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = box.height() / 2;
  if (_selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::ink());
  } else {
    QColor fill = Palette::raised();
    // A factor below 100 makes `darker` lighten, so hovering brightens the chip in the dark theme
    // and slightly darkens it in the light one.
    if (_hovered) fill = fill.darker(Palette::dark() ? 80 : 104);
    painter.setPen(QPen(Palette::dark() ? Palette::edge() : Palette::hairline(), 1));
    painter.setBrush(fill);
  }
  painter.drawRoundedRect(box, radius, radius);

  const QColor text = _selected ? Palette::white() : Palette::ink();
  QColor countColour = _selected ? Palette::white() : Palette::textSecondary();
  if (_selected) countColour.setAlphaF(0.7f);
  const QFontMetricsF labelMetrics(labelFont());
  painter.setFont(labelFont());
  painter.setPen(text);
  // The extra 1 leaves slack so rounding does not clip the last letter.
  painter.drawText(QRectF(sidePadding, 0, labelMetrics.horizontalAdvance(_label) + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, _label);
  painter.setFont(countFont());
  painter.setPen(countColour);
  // The count starts after the measured label: with a label 40 wide, at 14 + 40 + 6 = 60.
  painter.drawText(QRectF(sidePadding + labelMetrics.horizontalAdvance(_label) + countGap, 0,
                          width() - sidePadding, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(_count));
}

}  // namespace zelmor

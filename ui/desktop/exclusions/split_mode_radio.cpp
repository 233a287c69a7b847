/*
 * Draws one choice of the split mode and writes that choice to the store when clicked. The button
 * keeps no checked state: each paint compares its own mode with the store's. A click therefore
 * changes nothing in the button itself, and the new state shows when it is painted again or
 * rebuilt.
 */
#include "ui/desktop/exclusions/split_mode_radio.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "core/split/split_tunneling.h"
#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal radioSize = 18;
constexpr qreal gap = 8;

}  // namespace

SplitModeRadio::SplitModeRadio(SplitMode mode, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _mode(mode) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { SplitTunneling::setMode(_mode); });
}

bool SplitModeRadio::isCurrent() const {
  return SplitTunneling::mode() == _mode;
}

QSize SplitModeRadio::sizeHint() const {
  // Circle, gap and text plus 2 spare pixels, rounded up so that the label is not elided at its
  // own hint: a text 100.3 wide gives 128.3, so 129.
  const qreal width = radioSize + gap + QFontMetricsF(DS::body().font()).horizontalAdvance(text()) + 2;
  return QSize(static_cast<int>(std::ceil(width)), 26);
}

void SplitModeRadio::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool current = isCurrent();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF icon(rtl ? width() - radioSize : 0, (height() - radioSize) / 2, radioSize, radioSize);
  MaterialIcon::paint(painter,
                      current ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                      icon, current ? Palette::accent() : Palette::textTertiary());
  const TextStyle style = DS::body();
  painter.setFont(style.font());
  painter.setPen(current ? style.color.value_or(Palette::ink()) : Palette::textSecondary());
  // The label starts 18 + 8 = 26 pixels in from the circle's side, which is the right one in a
  // right-to-left layout.
  const QRectF label = QRectF(rect()).adjusted(rtl ? 0 : radioSize + gap, 0, rtl ? -(radioSize + gap) : 0, 0);
  painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, label.width()));
}

}  // namespace zelmor

/*
 * Paints a one-line message strip whose visibility follows a single opacity tween. The current
 * text, possibly empty, is kept apart from the last non-empty one, which is what gets drawn. A new
 * text updates both as needed and starts the tween, whose callback asks for repaints until the
 * fade ends.
 */
#include "ui/desktop/wizard/goal_feedback.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/wizard/mirrored.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal radius = 10;
constexpr qreal padding = 12;
constexpr qreal check = 16;

}  // namespace

GoalFeedback::GoalFeedback(const QString& text, QWidget* parent)
    : QWidget(parent),
      _text(text),
      _painted(text),
      _opacity(text.isEmpty() ? 0 : 1, fade, Easing::easeOut, [this] { update(); }) {
  setFixedHeight(stripHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(text);
}

void GoalFeedback::setText(const QString& text) {
  _text = text;
  // Going from "A" to an empty text leaves "A" here, so it fades out instead of vanishing at once.
  if (!text.isEmpty()) _painted = text;
  setAccessibleName(text);
  _opacity.animateTo(text.isEmpty() ? 0 : 1);
  // Between two non-empty texts the opacity target stays 1, so the repaint is not left to the
  // tween.
  update();
}

void GoalFeedback::paintEvent(QPaintEvent*) {
  const qreal shown = _opacity.value();
  if (shown <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(shown);
  const QRectF box(rect());
  QPainterPath strip;
  strip.addRoundedRect(box, radius, radius);
  painter.fillPath(strip, Palette::accentTint());
  const QRectF mark = mirrored(*this, QRectF(padding, (box.height() - check) / 2, check, check));
  MaterialIcon::paint(painter, QStringLiteral("check_circle"), mark, Palette::accent());
  const QFont font = DesktopTheme::textFont(13, 500);
  painter.setFont(font);
  painter.setPen(Palette::accent());
  // The text starts at 12 + 16 + 8 = 36; a strip 300 wide leaves it 300 - 36 - 12 = 252.
  const qreal start = padding + check + 8;
  const QRectF text = mirrored(*this, QRectF(start, 0, box.width() - start - padding, box.height()));
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(font).elidedText(_painted, Qt::ElideRight, text.width()));
}

}  // namespace zelmor

/*
 * Wraps a line edit in a box that this widget paints itself. The edit is made transparent and
 * frameless, so the background, border and icon drawn underneath show through. Focus belongs to
 * the edit while the border belongs to the box, so an event filter on the edit tells the box when
 * to repaint.
 */
#include "ui/desktop/exclusions/text_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr int iconSize = 18;

}  // namespace

TextBox::TextBox(const QString& placeholder, const QString& icon, QWidget* parent)
    : QWidget(parent), _icon(icon), _edit(new QLineEdit(this)) {
  setFixedHeight(boxHeight);
  auto* row = new QHBoxLayout(this);
  // With an icon the left margin is 12 + 18 + 8 = 38, which keeps the text clear of it.
  row->setContentsMargins(icon.isEmpty() ? 12 : 12 + iconSize + 8, 0, 12, 0);
  _edit->setFrame(false);
  // The box paints the field's background and border; the edit line draws its text alone.
  _edit->setAttribute(Qt::WA_TranslucentBackground);
  _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  _edit->setPlaceholderText(placeholder);
  _edit->setAccessibleName(placeholder);
  _edit->setFont(DesktopTheme::textFont(14, 500));
  QPalette colours = _edit->palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, Palette::ink());
  colours.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  _edit->setPalette(colours);
  _edit->installEventFilter(this);
  row->addWidget(_edit);
}

bool TextBox::eventFilter(QObject* watched, QEvent* event) {
  // Without this repaint the border would keep its old colour after a focus change. The event is
  // only watched and goes on to the edit.
  if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void TextBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side puts the one-pixel pen on whole pixels, so the line stays sharp
  // and is not cut at the edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(_edit->hasFocus() ? Palette::accent() : Palette::hairline(), 1));
  painter.setBrush(Palette::elevated());
  painter.drawRoundedRect(box, 10, 10);
  if (!_icon.isEmpty()) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon(rtl ? width() - 12 - iconSize : 12, (height() - iconSize) / 2.0, iconSize, iconSize);
    MaterialIcon::paint(painter, _icon, icon, Palette::textTertiary());
  }
}

}  // namespace zelmor

/*
 * Wraps one of two Qt editors behind a common interface and draws the frame around it. The
 * constructor creates either _several or _one and leaves the other null for good; text(),
 * setText() and editor() pick by that. The inner editor holds the text and the focus, so its
 * change signal is passed on as textChanged() and its focus events are watched to repaint the
 * border.
 */
#include "ui/desktop/support/support_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal radius = 10;
constexpr int iconSize = 18;

}  // namespace

SupportField::SupportField(const QString& hint, Lines lines, std::optional<QString> icon, QWidget* parent)
    : QWidget(parent), _icon(std::move(icon)) {
  auto* row = new QHBoxLayout(this);
  // The icon is painted from 10 to 28, so with one the editor starts at 14 + 18 = 32. The member
  // is tested because the parameter has been moved from.
  row->setContentsMargins(_icon ? 14 + iconSize : 12, 8, 12, 8);
  const QFont font = DS::body().font();
  if (lines == Lines::several) {
    _several = new QPlainTextEdit;
    _several->setPlaceholderText(hint);
    _several->setFrameShape(QFrame::NoFrame);
    _several->setFont(font);
    // The viewport would otherwise fill itself and cover the rounded background drawn by
    // paintEvent().
    _several->viewport()->setAutoFillBackground(false);
    // Tab moves on to the next field instead of typing a tab character.
    _several->setTabChangesFocus(true);
    connect(_several, &QPlainTextEdit::textChanged, this, &SupportField::textChanged);
    row->addWidget(_several);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  } else {
    _one = new QLineEdit;
    _one->setPlaceholderText(hint);
    _one->setFrame(false);
    _one->setFont(font);
    // Turns off the macOS focus ring, as paintEvent() marks the focus with the border.
    _one->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(_one, &QLineEdit::textChanged, this, &SupportField::textChanged);
    row->addWidget(_one);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  // setFocus() on the field goes to the editor. The filter is needed because the editor's focus
  // events do not reach this widget by themselves.
  setFocusProxy(editor());
  editor()->installEventFilter(this);
}

bool SupportField::eventFilter(QObject* watched, QEvent* event) {
  // The border shows where the keyboard is.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  // The event is only watched, not consumed, so the editor still handles it.
  return QWidget::eventFilter(watched, event);
}

QString SupportField::text() const {
  return _several ? _several->toPlainText() : _one->text();
}

// A change made here fires textChanged() just as typing does, so listeners must expect it.
void SupportField::setText(const QString& text) {
  if (_several)
    _several->setPlainText(text);
  else
    _one->setText(text);
}

QWidget* SupportField::editor() const {
  if (_several) return _several;
  return _one;
}

void SupportField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool focused = editor()->hasFocus();
  painter.setPen(
      QPen(focused ? Palette::accent() : (Palette::dark() ? Palette::edge() : Palette::hairline()), 1));
  painter.setBrush(Palette::white());
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  if (_icon)
    MaterialIcon::paint(painter, *_icon, QRectF(10, (height() - iconSize) / 2.0, iconSize, iconSize),
                        Palette::accent());
}

}  // namespace zelmor

/*
 * Lays a content widget out inside a card and paints that card behind it. The content goes either
 * straight into the layout or into a frameless scroll area that never takes the focus. cardRect
 * and aroundCard convert in opposite directions between the widget's geometry and the card's, so
 * both must use the same room.
 */
#include "ui/desktop/dialogs/dialog_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"

namespace zelmor {

DialogPanel::DialogPanel(QWidget* content, qreal radius, bool scrolls, QWidget* parent)
    : QWidget(parent), _content(content), _radius(radius) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom);
  layout->setSpacing(0);
  if (!scrolls) {
    content->setParent(this);
    layout->addWidget(content);
    return;
  }
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  _scroll->setFocusPolicy(Qt::NoFocus);
  // The card shows through: the scroll area draws no background of its own.
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setWidget(content);
  // The scroll area gives its widget a background of its own; the card's shows instead.
  content->setAutoFillBackground(false);
  layout->addWidget(_scroll);
}

// The content's own height for the width comes first, then its layout's, then the plain size hint;
// the minimum height is a floor under all three.
int DialogPanel::contentHeightFor(int width) const {
  int height = _content->sizeHint().height();
  if (_content->hasHeightForWidth()) {
    height = _content->heightForWidth(width);
  } else if (QLayout* layout = _content->layout(); layout && layout->hasHeightForWidth()) {
    height = layout->totalHeightForWidth(width);
  }
  return std::max(height, _content->minimumHeight());
}

QRect DialogPanel::cardRect() const {
  return rect().adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

// A card at (100, 100) sized 300 by 200 gives a widget at (60, 60) sized 380 by 280.
QRect DialogPanel::aroundCard(const QRect& card) {
  return card.adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom);
}

QColor DialogPanel::borderColor() {
  return Palette::dark() ? Palette::edge() : Palette::hairline();
}

void DialogPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the one-pixel pen on pixel centres and keeps the border sharp: a
  // card from x 40 to 140 is outlined from 40.5 to 139.5.
  const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(card, _radius, _radius);
  QColor shadow = Palette::shadow();
  shadow.setAlphaF(Palette::dark() ? 0.45 : 0.18);
  BoxShadow::paint(painter, shape, shadow, QPointF(0, 16), 36);
  painter.fillPath(shape, Palette::white());
  painter.setPen(QPen(borderColor(), 1));
  painter.drawPath(shape);
}

}  // namespace zelmor

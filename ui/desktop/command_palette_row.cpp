/*
 * Turns one PaletteItem into a clickable row. The leading widget and the texts are children set
 * out once in the constructor, while the background and the key cap are painted by the row itself,
 * in room the layout margins leave free. The selected flag is the only display state that changes
 * later: setSelected stores it, and the paint code and the texts' style callbacks read it. Pointer
 * events end as the hovered and clicked signals; the row never selects itself.
 */
#include "ui/desktop/command_palette_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/desktop/kit/glyph.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/mode_tile.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"
#include "ui/widgets/server_flag.h"

namespace zelmor {

namespace {

// The new widget belongs to `parent`. The switch has no default, so the empty widget after it is
// reached only by a value outside the enumerators and keeps the result non-null for the layout.
QWidget* leadingOf(const PaletteItem& item, QWidget* parent) {
  switch (item.kind) {
    case PaletteItem::Kind::server:
      return new ServerFlag(item.server, 26, true, parent);
    case PaletteItem::Kind::serverViaGhost:
      return new ModeTile(ConnectionMode::ghost, 26, false, parent);
    case PaletteItem::Kind::mode:
      return new ModeTile(item.mode, 26, false, parent);
    case PaletteItem::Kind::page:
      return new Glyph(
          desktopPageIcon(item.page), [] { return Palette::textSecondary(); }, 20, {}, parent);
    case PaletteItem::Kind::ipCheck:
      return new Glyph(
          QStringLiteral("public"), [] { return Palette::textSecondary(); }, 20, {}, parent);
    case PaletteItem::Kind::doubleVpn:
      return new Glyph(
          QStringLiteral("link"), [] { return Palette::textSecondary(); }, 20, {}, parent);
    case PaletteItem::Kind::logExport:
      return new Glyph(
          QStringLiteral("archive"), [] { return Palette::textSecondary(); }, 20, {}, parent);
  }
  return new QWidget(parent);
}

constexpr int padX = 10;
constexpr int gap = 10;

}  // namespace

CommandPaletteRow::CommandPaletteRow(const PaletteItem& item, bool selected, QWidget* parent)
    : QWidget(parent), _item(item), _selected(selected) {
  setCursor(Qt::PointingHandCursor);
  // Without tracking, move events would come only while a button is held, and mouseMoveEvent needs
  // them from a bare pointer.
  setMouseTracking(true);
  setAccessibleName(item.title);
  auto* line = new QHBoxLayout(this);
  // Keeps the texts clear of the cap that paintEvent draws. A cap 24.6 wide gives 24 + 10 = 34, so
  // the right margin becomes 44.
  const int capRoom = item.hint ? static_cast<int>(Kbd::widthFor(*item.hint)) + gap : 0;
  line->setContentsMargins(padX, 7, padX + capRoom, 7);
  line->setSpacing(gap);
  auto* leading = new QWidget(this);
  // The leading widgets differ in size, 26 or 20, so a fixed width with centring makes the titles
  // of all rows start at the same x.
  leading->setFixedWidth(leadingWidth);
  auto* centre = new QHBoxLayout(leading);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(leadingOf(item, leading), 0, Qt::AlignCenter);
  line->addWidget(leading);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* title = new StyledText(
      item.title,
      [this] {
        TextStyle style = DS::body();
        // Read through `this` at each call, so the colour follows later changes of the selection.
        if (_selected) style.color = QColor(Qt::white);
        return style;
      },
      this);
  title->setObjectName(QStringLiteral("title"));
  texts->addWidget(title);
  if (!item.subtitle.isEmpty()) {
    texts->addWidget(new StyledText(
        item.subtitle,
        [this] {
          TextStyle style = DS::caption();
          if (_selected) style.color = QColor(255, 255, 255, 179);
          return style;
        },
        this));
  }
  line->addLayout(texts, 1);
}

void CommandPaletteRow::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
  for (QWidget* child : findChildren<StyledText*>())
    child->update();
}

void CommandPaletteRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  if (_item.hint) {
    const qreal width = Kbd::widthFor(*_item.hint);
    // Ends padX from the right edge, the same inset the constructor counted for, and is centred
    // vertically.
    const QRectF cap(this->width() - padX - width, (height() - Kbd::capHeight) / 2.0, width, Kbd::capHeight);
    Kbd::paint(painter, cap, *_item.hint, _selected);
  }
}

void CommandPaletteRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!_selected) emit hovered();
}

void CommandPaletteRow::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // A row can lose the selection while the pointer rests on it, and no new enter event follows.
  // The next move then asks for it again.
  if (!_selected) emit hovered();
}

void CommandPaletteRow::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void CommandPaletteRow::mouseReleaseEvent(QMouseEvent* event) {
  // A tap needs the left button both pressed and released inside the row; dragging out before the
  // release cancels it.
  const bool tap =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  event->accept();
  // Emitted last, after the pressed state is cleared, so nothing here touches the row once a slot
  // has run.
  if (tap) emit clicked();
}

}  // namespace zelmor

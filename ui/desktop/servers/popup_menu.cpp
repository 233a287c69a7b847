/*
 * Shows a list of choices inside a window and turns a click, a key press or a dismissal into one
 * awaited answer. open() closes a menu already open in that window, builds a new one as a child
 * that covers the window, and awaits the shared _answer. The mouse and key handlers keep
 * _highlighted and _pressed as indexes into _entries; choose() and dismiss() both end in
 * _finish(), which completes the answer once and schedules the widget's deletion. Painting and hit
 * testing share _lineRect(), so a line is clicked where it is drawn.
 */
#include "ui/desktop/servers/popup_menu.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal panelPadding = 6;
constexpr qreal sidePadding = 12;
constexpr qreal iconSize = 18;
constexpr qreal iconGap = 10;
constexpr qreal edgeMargin = 8;

// The constructor sums these heights for the panel and _lineRect() stacks the lines by them, so
// both must go through this function or the lines would not fill the panel exactly.
int heightOf(const PopupMenu::Entry& entry) {
  switch (entry.kind) {
    case PopupMenu::Entry::Kind::action:
      return PopupMenu::lineHeight;
    case PopupMenu::Entry::Kind::caption:
      return PopupMenu::captionHeight;
    case PopupMenu::Entry::Kind::divider:
      return PopupMenu::dividerHeight;
  }
  return 0;
}

}  // namespace

PopupMenu::Entry PopupMenu::Entry::action(QString label, QString value, QString hint) {
  Entry entry;
  entry.label = std::move(label);
  entry.value = std::move(value);
  entry.hint = std::move(hint);
  return entry;
}

PopupMenu::Entry PopupMenu::Entry::caption(QString label) {
  Entry entry;
  entry.kind = Kind::caption;
  entry.label = std::move(label);
  return entry;
}

PopupMenu::Entry PopupMenu::Entry::divider() {
  Entry entry;
  entry.kind = Kind::divider;
  return entry;
}

QCoro::Task<std::optional<QString>> PopupMenu::open(QWidget* owner, QPoint globalPosition,
                                                    std::vector<Entry> entries) {
  if (!owner) co_return std::nullopt;
  QWidget* window = owner->window();
  // Dismissing first gives the focus back to the widget that had it, so the new menu records that
  // widget in _focusBefore and not the old menu.
  if (PopupMenu* before = openIn(window)) before->dismiss();
  auto* menu = new PopupMenu(window, window->mapFromGlobal(globalPosition), std::move(entries));
  // A shared copy, because the menu may already be deleted when the await below resumes.
  const auto answer = menu->_answer;
  // The owner going away takes its menu with it.
  QObject::connect(owner, &QObject::destroyed, menu, [menu] { menu->dismiss(); });
  co_return co_await wait(answer);
}

PopupMenu* PopupMenu::openIn(const QWidget* widget) {
  if (!widget) return nullptr;
  // A finished menu stays a child of the window until its deferred deletion runs, hence the
  // isDone() test.
  for (PopupMenu* menu : widget->window()->findChildren<PopupMenu*>(QString(), Qt::FindDirectChildrenOnly))
    if (menu->_answer && !menu->_answer->isDone()) return menu;
  return nullptr;
}

PopupMenu::PopupMenu(QWidget* window, QPoint at, std::vector<Entry> entries)
    : QWidget(window), _entries(std::move(entries)), _answer(Completion<std::optional<QString>>::make()) {
  setObjectName(QStringLiteral("popupMenu"));
  // Without tracking, move events would arrive only while a button is held and hovering would
  // highlight nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(window->rect());
  QStringList lines;
  for (const Entry& entry : _entries)
    if (entry.kind != Entry::Kind::divider) lines.append(entry.label);
  setAccessibleName(lines.join(QStringLiteral(" · ")));
  // For two actions and a divider the height is 12 + 34 + 34 + 9 = 89.
  qreal height = 2 * panelPadding;
  for (const Entry& entry : _entries)
    height += heightOf(entry);
  qreal x = at.x();
  qreal y = at.y();
  // In a right-to-left layout the panel hangs to the left of the point, so its right corner is
  // there.
  if (layoutDirection() == Qt::RightToLeft) x -= panelWidth;
  // In a window 800 wide, a click at x = 700 gives 800 - 240 - 8 = 552. The inner max keeps the
  // upper bound from falling below the lower one, which std::clamp requires: a window 200 wide
  // would give -48, so x becomes 8.
  x = std::clamp(x, edgeMargin, std::max(edgeMargin, width() - panelWidth - edgeMargin));
  y = std::clamp(y, edgeMargin, std::max(edgeMargin, this->height() - height - edgeMargin));
  _panel = QRectF(x, y, panelWidth, height);
  window->installEventFilter(this);
  // Must be read before setFocus() below moves the focus here; it is null when nothing had the
  // focus.
  _focusBefore = QApplication::focusWidget();
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
}

// Walks the entries above `index`, so the index must be a valid one. Lines touch each other
// without gaps and leave panelPadding free on both sides.
QRectF PopupMenu::_lineRect(int index) const {
  qreal y = _panel.top() + panelPadding;
  for (int i = 0; i < index; ++i)
    y += heightOf(_entries[static_cast<std::size_t>(i)]);
  return QRectF(_panel.left() + panelPadding, y, _panel.width() - 2 * panelPadding,
                heightOf(_entries[static_cast<std::size_t>(index)]));
}

QRect PopupMenu::entryRect(const QString& value) const {
  for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
    const Entry& entry = _entries[static_cast<std::size_t>(i)];
    if (entry.kind == Entry::Kind::action && entry.value == value) return _lineRect(i).toRect();
  }
  return {};
}

// Captions, dividers and the padding give -1, so the mouse can neither highlight nor choose them.
int PopupMenu::_entryAt(QPointF position) const {
  for (int i = 0; i < static_cast<int>(_entries.size()); ++i)
    if (_entries[static_cast<std::size_t>(i)].kind == Entry::Kind::action && _lineRect(i).contains(position))
      return i;
  return -1;
}

// The optional takes its own copy of the string, so a reference into _entries may be passed
// although the menu is about to go.
void PopupMenu::choose(const QString& value) {
  _finish(value);
}

void PopupMenu::dismiss() {
  _finish(std::nullopt);
}

// The single way out of the menu. A second call, such as the owner being destroyed after a choice,
// returns at the first test. Hiding comes before restoring the focus, because Qt moves the focus
// on when a focused widget is hidden. Deletion is deferred since this runs inside the menu's own
// event handlers.
void PopupMenu::_finish(std::optional<QString> value) {
  if (_answer->isDone()) return;
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  if (_focusBefore) _focusBefore->setFocus(Qt::PopupFocusReason);
  deleteLater();
  // The answer last: the awaiting code may do anything, also close the window.
  const auto answer = _answer;
  // The local pointer keeps the completion alive even if the menu is destroyed during this call.
  answer->complete(std::move(value));
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
  // The layer keeps covering the window as it is resized; _panel stays where the constructor
  // placed it.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void PopupMenu::mouseMoveEvent(QMouseEvent* event) {
  const int at = _entryAt(event->position());
  if (at != _highlighted) {
    _highlighted = at;
    update();
  }
}

void PopupMenu::mousePressEvent(QMouseEvent* event) {
  if (!_panel.contains(event->position())) {
    dismiss();
    return;
  }
  // The press only remembers its line; the choice is made on release.
  _pressed = _entryAt(event->position());
}

void PopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  const int at = _entryAt(event->position());
  // Press and release must hit the same action. The release of a click whose press came before the
  // menu existed finds _pressed at -1 and chooses nothing.
  const bool chosen = event->button() != Qt::NoButton && at >= 0 && at == _pressed;
  _pressed = -1;
  if (chosen) choose(_entries[static_cast<std::size_t>(at)].value);
}

// Moves the highlight to the next action in the given direction, wrapping round and skipping
// captions and dividers. With no entries the loop does not run, so there is no modulo by zero.
void PopupMenu::_step(int direction) {
  const int count = static_cast<int>(_entries.size());
  for (int step = 1; step <= count; ++step) {
    // Adding count keeps the sum from going negative. With 8 entries and no highlight, Down starts
    // from -1 and tries (-1 + 1 + 8) % 8 = 0, while Up starts from 0 and tries (0 - 1 + 8) % 8 =
    // 7.
    const int next =
        ((_highlighted < 0 ? (direction > 0 ? -1 : 0) : _highlighted) + direction * step + count) % count;
    if (_entries[static_cast<std::size_t>(next)].kind == Entry::Kind::action) {
      _highlighted = next;
      update();
      return;
    }
  }
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      dismiss();
      return;
    case Qt::Key_Down:
      _step(1);
      return;
    case Qt::Key_Up:
      _step(-1);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (_highlighted >= 0) choose(_entries[static_cast<std::size_t>(_highlighted)].value);
      return;
    default:
      // Other keys end here; the base class would ignore them and let them travel on to the parent
      // widget.
      event->accept();
  }
}

void PopupMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(_panel, 10, 10);
  QColor shadow = Palette::shadow();
  shadow.setAlphaF(Palette::dark() ? 0.5f : 0.16f);
  BoxShadow::paint(painter, shape, shadow, QPointF(0, 6), 18);
  painter.fillPath(shape, Palette::white());
  painter.setPen(QPen(Palette::dark() ? Palette::edge() : Palette::hairline(), 1));
  // No brush is set yet, so this draws only the outline over the fill.
  painter.drawPath(shape);

  const QFont labelFont = DesktopTheme::textFont(13, 500);
  const TextStyle caption = DS::caption();
  // Leading and trailing text alignment follow the layout direction by themselves; the boxes
  // computed below have to be mirrored by hand.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
    const Entry& entry = _entries[static_cast<std::size_t>(i)];
    const QRectF line = _lineRect(i);
    if (entry.kind == Entry::Kind::divider) {
      painter.fillRect(QRectF(line.left() + 4, line.center().y(), line.width() - 8, 1), Palette::hairline());
      continue;
    }
    if (i == _highlighted) {
      QColor veil = Palette::dark() ? QColor(255, 255, 255) : Palette::ink();
      veil.setAlphaF(Palette::dark() ? 0.07f : 0.05f);
      painter.setPen(Qt::NoPen);
      painter.setBrush(veil);
      painter.drawRoundedRect(line, 6, 6);
    }
    // A line is 240 - 12 = 228 wide and its text area 204; an icon with its gap takes 28 of that
    // and leaves 176.
    QRectF text = line.adjusted(sidePadding, 0, -sidePadding, 0);
    if (entry.icon) {
      const QRectF box(rtl ? text.right() - iconSize : text.left(), line.center().y() - iconSize / 2,
                       iconSize, iconSize);
      entry.icon(painter, box);
      text.adjust(rtl ? 0 : iconSize + iconGap, 0, rtl ? -(iconSize + iconGap) : 0, 0);
    }
    qreal endRoom = 0;
    if (!entry.hint.isEmpty()) {
      painter.setFont(caption.font());
      painter.setPen(caption.color.value_or(Palette::textSecondary()));
      painter.drawText(text, Qt::AlignVCenter | Qt::AlignTrailing, entry.hint);
      endRoom = QFontMetricsF(caption.font()).horizontalAdvance(entry.hint) + 12;
    }
    if (entry.checked) {
      MaterialIcon::paint(painter, QStringLiteral("check"),
                          QRectF(rtl ? text.left() : text.right() - 16, line.center().y() - 8, 16, 16),
                          Palette::accent());
      // The mark's 16 plus a gap of 12.
      endRoom = 28;
    }
    const bool isCaption = entry.kind == Entry::Kind::caption;
    const QFont font = isCaption ? caption.font() : labelFont;
    // Set for every line, because drawing a hint changes the painter's font and pen.
    painter.setFont(font);
    painter.setPen(isCaption ? Palette::textTertiary() : Palette::ink());
    const QRectF labelBox = text.adjusted(rtl ? endRoom : 0, 0, rtl ? 0 : -endRoom, 0);
    painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeading,
                     QFontMetricsF(font).elidedText(entry.label, Qt::ElideRight, labelBox.width()));
  }
}

}  // namespace zelmor

/*
 * Draws a closed choice box with the current item's label and opens a menu of all items under it
 * on a left click. A chosen entry comes back through choose(), which passes its id to the callback
 * and leaves `_current` alone, so showing the new choice is up to the owner.
 */
#include "ui/desktop/settings/settings_dropdown.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr int padding = 12;
constexpr int arrowSize = 18;

}  // namespace

SettingsDropdown::SettingsDropdown(std::vector<Item> items, Id current, std::function<void(Id)> onSelected,
                                   QWidget* parent)
    : QWidget(parent),
      _items(std::move(items)),
      _current(std::move(current)),
      _onSelected(std::move(onSelected)) {
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(boxHeight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(currentLabel());
}

QString SettingsDropdown::currentLabel() const {
  // An id that matches no item gives an empty label, and the box is then drawn without text.
  for (const Item& item : _items)
    if (item.id == _current) return item.label;
  return {};
}

QSize SettingsDropdown::sizeHint() const {
  const QFontMetricsF metrics(DS::body().font());
  qreal widest = 0;
  for (const Item& item : _items)
    widest = std::max(widest, metrics.horizontalAdvance(item.label));
  // Sized for the widest label, so the width doesn't depend on the current item: 80.2 becomes 81,
  // and 81 + 24 + 18 + 6 makes 129.
  return QSize(static_cast<int>(std::ceil(widest)) + 2 * padding + arrowSize + 6, boxHeight);
}

void SettingsDropdown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Palette::dark() ? Palette::edge() : Palette::hairline(), 1));
  painter.setBrush(Palette::white());
  // The half-pixel inset centres the line of width 1 on whole pixels, which keeps it sharp and
  // inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  TextStyle style = DS::body();
  style.size = 13;
  painter.setFont(style.font());
  painter.setPen(*style.color);
  const QRectF text(padding, 0, width() - 2 * padding - arrowSize - 4, height());
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(style.font()).elidedText(currentLabel(), Qt::ElideRight, text.width()));
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // Either way the arrow ends 8 from its edge; at a width of 129 it spans 103 to 121.
  const qreal arrowX = rightToLeft ? padding - 4 : width() - padding - arrowSize + 4;
  MaterialIcon::paint(painter, QStringLiteral("expand_more"),
                      QRectF(arrowX, (height() - arrowSize) / 2.0, arrowSize, arrowSize),
                      Palette::textSecondary());
}

void SettingsDropdown::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the box cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _openMenu();
}

void SettingsDropdown::_openMenu() {
  // The menu is built anew at each opening, so the check mark follows `_current`, and the previous
  // one is deleted so that menus don't pile up as children.
  delete _menu;
  _menu = new QMenu(this);
  _menu->setMaximumHeight(menuMaximumHeight);
  for (std::size_t i = 0; i < _items.size(); ++i) {
    QAction* action = _menu->addAction(_items[i].label);
    action->setCheckable(true);
    action->setChecked(_items[i].id == _current);
    connect(action, &QAction::triggered, this, [this, i] { choose(i); });
  }
  // popup() returns at once, so the menu has to outlive this call; the choice arrives later
  // through the action's signal.
  _menu->popup(mapToGlobal(QPoint(0, height())));
}

void SettingsDropdown::choose(std::size_t index) {
  if (index >= _items.size() || !_onSelected) return;
  // The callback may rebuild the page that holds this control: copy what it needs first.
  const Id id = _items[index].id;
  // Calling the member itself could destroy the function while it runs, if the callback deletes
  // this control. For the same reason no member is touched after the call.
  auto onSelected = _onSelected;
  onSelected(id);
}

}  // namespace zelmor

/*
 * Builds the column of page items once, then keeps it in step with DesktopNav, whose pageChanged
 * signal makes every item take its selected flag again. The current page is read from DesktopNav
 * each time and not stored here, so the pane has no selection of its own that could go stale.
 */
#include "ui/desktop/shell/navigation_pane.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/shell/hotkey_tip.h"
#include "ui/desktop/shell/nav_item.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// A 1-pixel hairline across the pane.
class Divider : public QWidget {
public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::hairline()); }
};

}  // namespace

NavigationPane::NavigationPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("navigationPane"));
  setFixedWidth(paneWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 12);
  column->setSpacing(2);
  for (const DesktopPage page : allDesktopPages) {
    if (page == DesktopPage::support) {
      column->addSpacing(3);
      column->addWidget(new Divider(this));
      column->addSpacing(3);
    }
    auto* item = new NavItem(page, page == DesktopNav::page(), this);
    item->setObjectName(QStringLiteral("navItem-") + QString::number(static_cast<int>(page)));
    _items.append(item);
    column->addWidget(item);
  }
  // Takes the height left over, which keeps the items at the top and the tip at the bottom.
  column->addStretch(1);
  _tip = new HotkeyTip(this);
  column->addWidget(_tip);
  connect(&DesktopNav::notifier(), &DesktopNav::pageChanged, this, [this] { rebuild(); });
}

// Null when no item stands for the page, so callers must check.
NavItem* NavigationPane::item(DesktopPage page) const {
  for (NavItem* item : _items)
    if (item->page() == page) return item;
  return nullptr;
}

// Goes over all items and not just the two whose selection changed, so the others read their texts
// and count again too.
void NavigationPane::rebuild() {
  for (NavItem* item : _items)
    item->rebuild(item->page() == DesktopNav::page());
}

}  // namespace zelmor

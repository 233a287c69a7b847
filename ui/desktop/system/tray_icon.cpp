/*
 * Shows the tray icon with its menu and reports clicks as signals. `setMenuItems` updates the live
 * actions when the new list has the same shape as the shown one, and rebuilds the menu otherwise;
 * a rebuild asked for while the menu is open waits in `_pending` until it closes. `_items` and
 * `_actions` run in parallel, index by index, separators included.
 */
#include "ui/desktop/system/tray_icon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "l10n/l10n.h"

namespace zelmor {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), _menu(std::make_unique<QMenu>()), _icon(std::make_unique<QSystemTrayIcon>()) {
  _iconPath = iconPath(false);
  _icon->setIcon(QIcon(_iconPath));
  // The icon does not take ownership of the menu; `_menu` keeps it alive.
  _icon->setContextMenu(_menu.get());
  connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Every left press counts: Qt gives the second of two quick presses as a double click only.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit clicked();
  });
  connect(_menu.get(), &QMenu::aboutToHide, this, [this] {
    // Applied after the menu has closed, never under the pointer.
    if (!_pending) return;
    const std::vector<MenuItem> items = std::move(*_pending);
    _pending.reset();
    // aboutToHide comes while the menu is still visible, so a direct call would find it open and
    // put the items off again.
    QMetaObject::invokeMethod(
        this, [this, items] { setMenuItems(items); }, Qt::QueuedConnection);
  });
}

void TrayIcon::show() {
  // Without a tray host Qt keeps the icon and docks it when a host appears.
  _icon->show();
}

TrayIcon::~TrayIcon() {
  _icon->hide();
}

QString TrayIcon::iconPath(bool tunnelUp) {
  return tunnelUp ? QStringLiteral(":/assets/tray/tray_on.ico")
                  : QStringLiteral(":/assets/tray/tray_off.ico");
}

QString TrayIcon::tooltipFor(bool tunnelUp, const std::optional<QString>& city) {
  const QString prefix = QStringLiteral("Zelmor · ");
  if (!tunnelUp) return prefix + L10n::desktopTrayNotProtected();
  QString text = prefix + L10n::desktopTrayProtected();
  // An empty city adds nothing, so the text does not end in a bare dot.
  if (city && !city->isEmpty()) text += QStringLiteral(" · ") + *city;
  return text;
}

// Only the label of "toggle" depends on `stopping`. The keys and the separator stay the same, so
// going from one state to the other can be applied in place, even while the menu is open.
std::vector<TrayIcon::MenuItem> TrayIcon::menuFor(bool stopping) {
  return {
      {QStringLiteral("toggle"), stopping ? L10n::vPNDisconnect() : L10n::vPNConnect()},
      {QString(), QString(), true, true},
      {QStringLiteral("open"), L10n::desktopTrayOpen()},
      {QStringLiteral("logs"), L10n::desktopLogsExport()},
      {QStringLiteral("quit"), L10n::desktopTrayQuit()},
  };
}

void TrayIcon::setTunnelUp(bool tunnelUp) {
  const QString path = iconPath(tunnelUp);
  if (path == _iconPath) return;
  _iconPath = path;
  _icon->setIcon(QIcon(path));
}

void TrayIcon::setToolTip(const QString& text) {
  _icon->setToolTip(text);
}

QString TrayIcon::toolTip() const {
  return _icon->toolTip();
}

QAction* TrayIcon::actionFor(const QString& key) const {
  for (std::size_t i = 0; i < _items.size(); ++i) {
    // Separators carry an empty key and are skipped, so an empty key finds no action.
    if (!_items[i].separator && _items[i].key == key) return _actions[i];
  }
  return nullptr;
}

bool TrayIcon::sameShape(const std::vector<MenuItem>& items) const {
  if (items.size() != _items.size()) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Labels and the disabled flag are left out, because they can change on a live action.
    if (items[i].key != _items[i].key || items[i].separator != _items[i].separator) return false;
  }
  return true;
}

void TrayIcon::setMenuItems(const std::vector<MenuItem>& items) {
  if (sameShape(items)) {
    // This list is newer than one still waiting, which would otherwise overwrite it when the menu
    // closes.
    _pending.reset();
    for (std::size_t i = 0; i < items.size(); ++i) {
      _actions[i]->setText(items[i].label);
      _actions[i]->setEnabled(!items[i].disabled);
    }
    _items = items;
    return;
  }
  if (_menu->isVisible()) {
    // Only the latest list is kept; an earlier waiting one is replaced.
    _pending = items;
    return;
  }
  rebuild(items);
}

void TrayIcon::rebuild(const std::vector<MenuItem>& items) {
  // Clearing the menu deletes the actions it owns, so the pointers in `_actions` have to go with
  // them.
  _menu->clear();
  _actions.clear();
  for (const MenuItem& item : items) {
    QAction* action = item.separator ? _menu->addSeparator() : _menu->addAction(item.label);
    action->setEnabled(!item.disabled);
    if (!item.separator) {
      // The key is captured by value, as `item` refers to the caller's list, which may be gone by
      // the time of the click.
      connect(action, &QAction::triggered, this, [this, key = item.key] { emit menuItemClicked(key); });
    }
    // Separators are added too, or the indexes would no longer match `_items`.
    _actions.push_back(action);
  }
  _items = items;
}

}  // namespace zelmor

#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace zelmor {

// The tray icon with its tooltip and context menu. Once shown, the icon is kept even while no tray
// is there and docks when one appears. The menu's items keep their keys; a refresh changes their labels in
// place, so an open menu is never replaced under the pointer.
class TrayIcon : public QObject {
  Q_OBJECT

public:
  struct MenuItem {
    QString key;  // empty for a separator
    QString label;
    bool separator = false;
    bool disabled = false;

    bool operator==(const MenuItem& other) const = default;
  };

  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  // The icon file for the tunnel's state: ":/assets/tray/tray_on.ico" or ":/assets/tray/tray_off.ico".
  static QString iconPath(bool tunnelUp);
  // "Zelmor · " and the protected text (with " · " and the city when one is known), or the
  // not-protected text.
  static QString tooltipFor(bool tunnelUp, const std::optional<QString>& city);
  // The menu: toggle (disconnect while the tunnel is up or a run is busy, else connect), a
  // separator, open, logs, quit.
  static std::vector<MenuItem> menuFor(bool stopping);

  // Puts the icon into the tray (or holds it until a tray appears).
  void show();
  void setTunnelUp(bool tunnelUp);
  void setToolTip(const QString& text);
  void setMenuItems(const std::vector<MenuItem>& items);

  QString currentIconPath() const { return _iconPath; }
  QString toolTip() const;
  QMenu* menu() const { return _menu.get(); }
  // The menu's action of a key, if any.
  QAction* actionFor(const QString& key) const;
  QSystemTrayIcon* systemTrayIcon() const { return _icon.get(); }

signals:
  // A left click on the icon.
  void clicked();
  void menuItemClicked(const QString& key);

private:
  void rebuild(const std::vector<MenuItem>& items);
  bool sameShape(const std::vector<MenuItem>& items) const;

  std::unique_ptr<QMenu> _menu;
  std::unique_ptr<QSystemTrayIcon> _icon;
  QString _iconPath;
  std::vector<MenuItem> _items;
  std::vector<QAction*> _actions;
  std::optional<std::vector<MenuItem>> _pending;  // a new shape, applied once the menu closes
};

}  // namespace zelmor

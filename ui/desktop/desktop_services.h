#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/desktop/tunnel_state.h"
#include "core/update/update_state.h"
#include "ui/desktop/system/hot_key.h"

namespace zelmor {

class ConnectionController;
class DesktopNotifications;
class DesktopWindow;
class TrayIcon;
class X11HotKeyGrab;

// Ties the connection to the desktop: the tray icon with its tooltip and menu follows the tunnel
// and opens the flyout, the global hot key turns the VPN on and off, notices tell of a drop, a
// reconnect on another transport and a ready update while the app is not looked at, the first
// close to the tray is explained once ever, the diagnostics bundle is exported one at a time, and
// the quit hook stops the tunnel before the window goes. One lives with the desktop root; the
// views reach it through `DesktopScope`. Event-loop thread only.
class DesktopServices : public QObject {
  Q_OBJECT

public:
  // One system notification: a click on its body shows the app window; the button, when it has a
  // label, runs `onButton`.
  struct Notice {
    QString title;
    QString body;
    QString buttonLabel;
    std::function<void()> onButton;
    std::function<void()> onBody;
  };
  // The action key of a notice's one button.
  static constexpr const char* buttonKey = "button";

  // Makes the object; nothing starts until `start`.
  DesktopServices(ConnectionController& controller, DesktopWindow& window, QObject* parent = nullptr);
  ~DesktopServices() override;

  // Once, from the root: tray, hot key, notifications, the controller and update listeners, and
  // the window's closed-to-tray and quit hooks.
  QCoro::Task<> start();
  // Disconnects when the tunnel is up or a run is busy, else connects, with `source` ("button",
  // "hotkey", "tray", ...). While an update is required it only shows the app window.
  QCoro::Task<> toggle(QString source = QStringLiteral("button"));
  // Saves the diagnostics bundle and tells of it in a notice; its path, or none when it failed or
  // another export was running.
  QCoro::Task<std::optional<QString>> exportLogs();
  bool exporting() const { return _exporting; }
  // Registers the hot key of the setting, letting the last one go; true when the key is grabbed.
  QCoro::Task<bool> registerHotKey();
  // Lets the hot key go until the next `registerHotKey` (the hot-key recorder listens meanwhile).
  void suspendHotKey();
  // Whether keys can be grabbed here at all: an X11 display, or a grab layer a test set.
  bool canGrabHotKeys() const;
  static std::optional<HotKey> parseHotKey(const QString& text) { return HotKey::parse(text); }
  // The tray menu's items by key: "toggle", "open", "logs", "quit".
  void onTrayMenuItemClick(const QString& key);
  // Stops listening, removes the tray icon and lets the hot key go.
  void dispose();

  // The app window is shown, focused and in its application form (an open flyout is not).
  bool appActive() const;
  TrayIcon* trayIcon() const { return _tray.get(); }
  // The hot key registered last (kept after a setting that does not parse, to let it go later).
  const std::optional<HotKey>& hotKey() const { return _hotKey; }
  bool hotKeyGrabbed() const { return _hotKeyGrabbed; }

  // The system's parts, each replaceable before `start` (tests, or a desktop without them).
  // Whether the app counts as active; default: `appActive`'s rule on the window.
  std::function<bool()> appActiveSource;
  // Where notices go; default: the desktop's notification server (off without one).
  std::function<void(Notice)> noticeSink;
  // Grabs a hot key with its press action, true when grabbed; and lets it go. Default: an X11
  // key grab.
  std::function<bool(const HotKey&, std::function<void()>)> grabHotKey;
  std::function<void()> releaseHotKey;

signals:
  void exportingChanged(bool exporting);

private:
  void _onController();
  void _onUpdate();
  void _closedToTray();
  QCoro::Task<> _quit();
  void _refreshTray();
  void _notify(Notice notice);
  void _setExporting(bool on);

  ConnectionController& _controller;
  DesktopWindow& _window;
  std::unique_ptr<TrayIcon> _tray;
  std::unique_ptr<DesktopNotifications> _notifications;
  std::unique_ptr<X11HotKeyGrab> _grab;
  std::optional<TunnelState> _lastState;
  std::optional<QString> _lastTransport;
  bool _userStopped = false;
  std::optional<HotKey> _hotKey;
  bool _hotKeyGrabbed = false;
  bool _exporting = false;
  UpdateState _lastUpdate = UpdateState::none;
  bool _started = false;
  QMetaObject::Connection _controllerSub;
  QMetaObject::Connection _updateSub;
};

// Installs the update: downloads it first when it is not ready, starts the installer and, once it
// runs, quits the app. For the update pill, the update-required screen and the update notice.
QCoro::Task<> updateNow();

}  // namespace zelmor

#include "ui/desktop/desktop_services.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "core/analytics/analytics.h"
#include "core/desktop_settings.h"
#include "core/diagnostics/log_bundle.h"
#include "core/runtime/tasks.h"
#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/connection_mode.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/system/desktop_notifications.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/system/tray_icon.h"
#include "ui/desktop/system/x11_hot_key_grab.h"

namespace zelmor {

namespace {

// Qt's headless platforms have no tray an icon could ever dock in; showing one there only warns.
bool platformHasTray() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QString cityOf(const ServerPtr& server) {
  return server ? server->cityName() : QString();
}

}  // namespace

DesktopServices::DesktopServices(ConnectionController& controller, DesktopWindow& window, QObject* parent)
    : QObject(parent), _controller(controller), _window(window) {}

DesktopServices::~DesktopServices() {
  dispose();
  // The window outlives the services: its hooks must not call into a gone object.
  if (_started) {
    _window.onClosedToTray = {};
    _window.onQuit = {};
  }
}

bool DesktopServices::appActive() const {
  if (appActiveSource) return appActiveSource();
  return _window.visible() && _window.mode() == WindowMode::app;
}

QCoro::Task<> DesktopServices::start() {
  if (_started) co_return;
  _started = true;

  if (!_tray) _tray = std::make_unique<TrayIcon>();
  connect(_tray.get(), &TrayIcon::clicked, this, [this] { _window.toggleFlyout(); });
  connect(_tray.get(), &TrayIcon::menuItemClicked, this, &DesktopServices::onTrayMenuItemClick);
  if (platformHasTray()) _tray->show();
  _refreshTray();

  if (!grabHotKey) {
    _grab = std::make_unique<X11HotKeyGrab>();
    grabHotKey = [this](const HotKey& key, std::function<void()> onPressed) {
      return _grab->grab(key, std::move(onPressed));
    };
    releaseHotKey = [this] { _grab->release(); };
  }
  co_await registerHotKey();

  if (!noticeSink) {
    _notifications = std::make_unique<DesktopNotifications>();
    // Without a notification server the notices are off; the rest runs on.
    _notifications->start();
    noticeSink = [this](Notice notice) {
      std::optional<DesktopNotifications::Button> button;
      if (!notice.buttonLabel.isEmpty())
        button = DesktopNotifications::Button{QString::fromLatin1(buttonKey), notice.buttonLabel,
                                              std::move(notice.onButton)};
      _notifications->show(notice.title, notice.body, std::move(notice.onBody), std::move(button));
    };
  }

  _controllerSub =
      connect(&_controller, &ConnectionController::changed, this, &DesktopServices::_onController);
  _updateSub =
      connect(&AppUpdate::changed(), &ChangeCounter::valueChanged, this, &DesktopServices::_onUpdate);

  _window.onClosedToTray = [this] { _closedToTray(); };
  // Not a coroutine lambda: the hook may be replaced while the quit it started still runs.
  _window.onQuit = [this] { return _quit(); };
}

QCoro::Task<> DesktopServices::toggle(QString source) {
  if (AppUpdate::isRequired()) {
    _window.showApp();
    co_return;
  }
  const bool stopping = tunnelUp(_controller) || _controller.busy();
  _userStopped = stopping;
  if (stopping)
    co_await _controller.disconnect(std::move(source));
  else
    co_await _controller.connect(nullptr, std::move(source));
}

QCoro::Task<std::optional<QString>> DesktopServices::exportLogs() {
  if (_exporting) co_return std::nullopt;
  _setExporting(true);
  const QPointer<DesktopServices> self(this);
  std::optional<QString> path;
  try {
    path = co_await LogBundle::exportBundle(_controller);
  } catch (...) {
    if (self) _setExporting(false);
    throw;
  }
  if (!self) co_return path;
  _notify({L10n::desktopLogsTitle(),
           path ? L10n::desktopLogsSaved(QFileInfo(*path).fileName()) : L10n::desktopLogsFailed(),
           {},
           {},
           {}});
  _setExporting(false);
  co_return path;
}

void DesktopServices::_setExporting(bool on) {
  if (_exporting == on) return;
  _exporting = on;
  emit exportingChanged(on);
}

QCoro::Task<bool> DesktopServices::registerHotKey() {
  if (_hotKey && releaseHotKey) releaseHotKey();
  _hotKeyGrabbed = false;
  const std::optional<HotKey> parsed = parseHotKey(DesktopSettings::hotkey());
  if (!parsed) co_return false;
  _hotKey = parsed;
  if (grabHotKey) {
    const QPointer<DesktopServices> self(this);
    _hotKeyGrabbed = grabHotKey(*parsed, [self] {
      if (self) spawn(self->toggle(QStringLiteral("hotkey")));
    });
  }
  co_return _hotKeyGrabbed;
}

void DesktopServices::suspendHotKey() {
  if (_hotKeyGrabbed && releaseHotKey) releaseHotKey();
  _hotKeyGrabbed = false;
}

bool DesktopServices::canGrabHotKeys() const {
  if (_grab) return X11HotKeyGrab::hasDisplay();
  return static_cast<bool>(grabHotKey);
}

void DesktopServices::onTrayMenuItemClick(const QString& key) {
  if (key == QLatin1String("toggle")) {
    spawn(toggle(QStringLiteral("tray")));
  } else if (key == QLatin1String("open")) {
    _window.showApp();
  } else if (key == QLatin1String("logs")) {
    spawn([](QCoro::Task<std::optional<QString>> run) -> QCoro::Task<> {
      co_await std::move(run);
    }(exportLogs()));
  } else if (key == QLatin1String("quit")) {
    spawn(_window.quit());
  }
}

void DesktopServices::dispose() {
  QObject::disconnect(_controllerSub);
  QObject::disconnect(_updateSub);
  if (_tray) {
    _tray->disconnect(this);
    _tray.reset();
  }
  if (_hotKey && releaseHotKey) releaseHotKey();
  _hotKeyGrabbed = false;
}

void DesktopServices::_refreshTray() {
  if (!_tray) return;
  const bool up = tunnelUp(_controller);
  const ServerPtr server = shownServer(_controller);
  _tray->setTunnelUp(up);
  _tray->setToolTip(
      TrayIcon::tooltipFor(up, server ? std::optional<QString>(server->cityName()) : std::nullopt));
  _tray->setMenuItems(TrayIcon::menuFor(up || _controller.busy()));
}

void DesktopServices::_onController() {
  const std::optional<TunnelState> previous = _lastState;
  const TunnelState now = _controller.status().state;
  _lastState = now;
  _refreshTray();
  if (previous == now) return;

  if (previous == TunnelState::connected && now == TunnelState::disconnected && !_controller.busy() &&
      !_userStopped && !appActive()) {
    const QPointer<DesktopServices> self(this);
    _notify({L10n::desktopNotifyDroppedTitle(),
             L10n::desktopNotifyDroppedBody(cityOf(_controller.activeServer())),
             L10n::vPNConnect(),
             [self] {
               if (!self) return;
               // The system picks the server again: the one in use may be what failed.
               self->_controller.select(nullptr);
               spawn(self->_controller.connect(nullptr, QStringLiteral("notification")));
             },
             {}});
  }
  if (now != TunnelState::connected) return;

  _userStopped = false;
  const std::optional<Transport> active = _controller.activeTransport();
  const std::optional<QString> transport = active ? std::optional(transportName(*active)) : std::nullopt;
  if (ProtocolSettings::mode() == ConnectionMode::automatic && _lastTransport && transport &&
      *transport != *_lastTransport && !appActive()) {
    _notify({L10n::desktopNotifyReconnectedTitle(),
             L10n::desktopNotifyReconnectedBody(connection_mode::title(_controller.mode()),
                                                cityOf(_controller.activeServer())),
             {},
             {},
             {}});
  }
  _lastTransport = transport;
}

void DesktopServices::_onUpdate() {
  const UpdateState state = AppUpdate::state();
  const bool newReady = state != _lastUpdate && state == UpdateState::ready;
  _lastUpdate = state;
  if (!newReady || appActive() || AppUpdate::isRequired()) return;
  _notify({L10n::updateNotifyTitle(),
           L10n::updateNotifyBody(),
           L10n::updateRestart(),
           [] { spawn(updateNow()); },
           {}});
}

void DesktopServices::_closedToTray() {
  if (DesktopSettings::trayToldOnce()) return;
  // Stored first: even a notice that fails to show is shown at most once.
  DesktopSettings::setTrayToldOnce(true);
  // No button: this desktop has no taskbar settings page to pin the icon on.
  _notify({L10n::desktopNotifyTrayTitle(), L10n::desktopNotifyTrayBody(), {}, {}, {}});
}

QCoro::Task<> DesktopServices::_quit() {
  const QPointer<DesktopServices> self(this);
  _userStopped = true;
  // The window gives this hook a time limit and goes on without it: after each wait the
  // services may be gone.
  if (tunnelUp(_controller) || _controller.busy()) {
    co_await _controller.disconnect(QStringLiteral("quit"));
    if (!self) co_return;
  }
  co_await Analytics::flush();
  if (self) dispose();
}

void DesktopServices::_notify(Notice notice) {
  if (!noticeSink) return;
  if (!notice.onBody) notice.onBody = [window = &_window] { window->showApp(); };
  try {
    noticeSink(std::move(notice));
  } catch (...) {
    // A notice that cannot be shown is not shown; nothing else depends on it.
  }
}

QCoro::Task<> updateNow() {
  if (AppUpdate::state() != UpdateState::ready) {
    if (!co_await AppUpdate::download()) co_return;
  }
  if (AppUpdate::install()) co_await DesktopWindow::instance().quit();
}

}  // namespace zelmor

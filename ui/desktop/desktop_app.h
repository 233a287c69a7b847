#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/runtime/timer.h"

class QVBoxLayout;

namespace zelmor {

class ConnectionController;
class DesktopScope;
class DesktopServices;
class LiveTraffic;
enum class WindowMode;

// The desktop's root view: it owns the one connection controller and the traffic sampler for the
// app's life and hands them down through `DesktopScope`; it installs the hooks the core calls
// back into (log mirror, connect prompt, routing), runs the six-hourly server sync, follows the
// desktop and split-tunnelling settings, and shows the home view of the window's form. When the
// language, the dark flag or the split settings change, every view below it gets a
// QEvent::LanguageChange and refreshes its content in place, keeping what the user typed, the
// focus and open dialogs.
class DesktopApp : public QWidget {
  Q_OBJECT

public:
  static constexpr Clock::Duration syncInterval = std::chrono::hours(6);
  static constexpr Clock::Duration settingsDebounce = std::chrono::milliseconds(1500);

  explicit DesktopApp(QWidget* parent = nullptr);
  ~DesktopApp() override;

  ConnectionController& controller() const { return *_controller; }
  LiveTraffic& traffic() const { return *_traffic; }
  DesktopServices& services() const { return *_services; }
  // The wizard's callbacks: the privacy answer, and the end of the wizard.
  void consented();
  QCoro::Task<> wizardDone(bool connect);
  // A resume from sleep, or the window shown again after it was hidden or minimised.
  void resumed();
  // "language/dark": a change of it refreshes every view.
  QString tag() const;
  // The home view of the window's current form.
  QWidget* home() const { return _home; }

  // The keys the settings follower compares.
  static QString firewallKey();
  static QString routingKey();

signals:
  // Every view below the root was told to refresh.
  void refreshed();

private:
  QCoro::Task<> _start();
  QCoro::Task<> _sync();
  QCoro::Task<> _connectOnLaunch();
  QCoro::Task<> _sendFirewall(QString key);
  QCoro::Task<> _lookUpExit(qint64 epoch);
  void _settingsChanged();
  void _routingCheck();
  void _followTunnel();
  void _followService();
  void _applyLanguage();
  void _refreshViews(bool always = false);
  void _showHome();
  void _applyAutostart();

  std::unique_ptr<ConnectionController> _controller;
  LiveTraffic* _traffic = nullptr;
  DesktopServices* _services = nullptr;
  DesktopScope* _scope = nullptr;
  QVBoxLayout* _layout = nullptr;
  QPointer<QWidget> _home;
  std::optional<WindowMode> _homeMode;
  bool _homeRequired = false;
  QString _tag;
  Timer _syncTimer;
  Timer _debounce;
  QString _lastRouting;
  QString _lastFirewall;
  bool _tunnelUp = false;
  // Raised each time the tunnel comes up: an exit lookup started before the last rise is stale.
  qint64 _upEpoch = 0;
  bool _serviceDown = false;
};

}  // namespace zelmor

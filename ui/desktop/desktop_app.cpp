#include "ui/desktop/desktop_app.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

#include "core/analytics/analytics.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop_settings.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/runtime/tasks.h"
#include "core/server_sync.h"
#include "core/servers/latency_probe.h"
#include "core/servers/server_catalog.h"
#include "core/split/split_tunneling.h"
#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/xray_config.h"
#include "l10n/app_language.h"
#include "l10n/language_notifier.h"
#include "ui/app_theme.h"
#include "ui/appearance.h"
#include "ui/desktop/command_palette.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/dialogs/close_choice.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/desktop/shell/desktop_title_bar.h"
#include "ui/desktop/shell/palette_opener.h"
#include "ui/desktop/system/autostart.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/tray_flyout.h"
#include "ui/desktop/wizard/setup_wizard.h"
#include "ui/palette.h"
#include "ui/theme_notifier.h"
#include "ui/update_required_screen.h"

namespace zelmor {

namespace {

bool privacyAnswered() {
  return Preferences::boolValue(QStringLiteral("privacyAnswered")).value_or(false);
}
bool onboardingPassed() {
  return Preferences::boolValue(QStringLiteral("isOnboardingPassed")).value_or(false);
}

QString truth(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

XrayRouting routing() {
  return SplitTunneling::xrayRouting(DesktopSettings::lanAccess());
}

// The window's close question, asked over the root while it exists; without it the close goes on
// to the tray.
QCoro::Task<std::optional<bool>> askOver(QPointer<DesktopApp> root) {
  if (!root) co_return true;
  co_return co_await askCloseChoice(root);
}

bool rightToLeft(const QString& language) {
  return language == QLatin1String("ar") || language == QLatin1String("fa");
}

}  // namespace

DesktopApp::DesktopApp(QWidget* parent)
    : QWidget(parent),
      _controller(std::make_unique<ConnectionController>()),
      _syncTimer([this] {
        if (privacyAnswered()) spawn(_sync());
      }),
      _debounce([this] { _routingCheck(); }) {
  setObjectName(QStringLiteral("desktopApp"));
  _traffic = new LiveTraffic(*_controller, this);
  _services = new DesktopServices(*_controller, DesktopWindow::instance(), this);
  _scope = new DesktopScope(this, *_controller, _services, *_traffic);
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  _applyLanguage();
  _tag = tag();

  // The theme choice "system" follows the platform's brightness.
  connect(&Appearance::current(), &Appearance::changed, this, [] { AppTheme::_apply(); });
  // Connection lines also go to the service's log; the hooks stay for the process's life.
  AppLog::mirror = [](const QString& text) { TunnelServiceClient::note(text); };
  spawn(_services->start());
  // The permission explainer has no desktop form: the connect goes on while a root exists.
  _controller->setPromptHook(
      [self = QPointer<DesktopApp>(this)](ConnectPrompt) -> QCoro::Task<std::optional<bool>> {
        co_return self != nullptr;
      });
  DesktopWindow::instance().onCloseAsk = [self = QPointer<DesktopApp>(this)] { return askOver(self); };
  PaletteOpener::install([](QWidget* context) { spawn(showCommandPalette(context)); });
  connect(&AppTheme::isDark(), &ThemeNotifier::valueChanged, this, [this] {
    DesktopWindow::instance().applyTheme();
    _refreshViews();
  });
  connect(&AppLanguage::notifier(), &LanguageNotifier::valueChanged, this, [this] {
    _applyLanguage();
    _refreshViews();
  });
  connect(_controller.get(), &ConnectionController::changed, this, [this] {
    _followTunnel();
    _followService();
  });
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, [this] { _applyAutostart(); });
  _applyAutostart();
  XrayConfig::routingHook = routing;
  _lastRouting = routingKey();
  _lastFirewall = firewallKey();
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, [this] { _settingsChanged(); });
  connect(&SplitTunneling::changed(), &ChangeCounter::valueChanged, this, [this] {
    _settingsChanged();
    _refreshViews(true);
  });
  _syncTimer.startPeriodic(syncInterval);

  DesktopWindow& window = DesktopWindow::instance();
  connect(&window, &DesktopWindow::modeChanged, this, [this] { _showHome(); });
  connect(&window, &DesktopWindow::reshown, this, [this] { resumed(); });
  connect(&AppUpdate::changed(), &ChangeCounter::valueChanged, this, [this] { _showHome(); });
  _showHome();
  spawn(_start());
}

DesktopApp::~DesktopApp() {
  _syncTimer.stop();
  _debounce.stop();
  _services->dispose();
  _traffic->dispose();
  _controller->dispose();
  // A run or a disconnect may still be under way (a quit does not wait for a slow one past its
  // limit): the controller stays until the application object goes, so what is left of them
  // never finds it gone.
  if (QCoreApplication* application = QCoreApplication::instance())
    _controller.release()->setParent(application);
}

void DesktopApp::_applyAutostart() {
  Autostart::apply(DesktopSettings::startWithWindows());
}

QString DesktopApp::tag() const {
  return AppLanguage::current() + u'/' + truth(Palette::dark());
}

QString DesktopApp::firewallKey() {
  return truth(DesktopSettings::killSwitch()) + u',' + truth(DesktopSettings::lanAccess());
}

QString DesktopApp::routingKey() {
  const XrayRouting now = routing();
  QStringList parts = {truth(now.allowLan), truth(now.onlyListed)};
  parts << now.domains << QStringLiteral("|") << now.ipRanges << QStringLiteral("|") << now.processes;
  return parts.join(u',');
}

QCoro::Task<> DesktopApp::_start() {
  const QPointer<DesktopApp> self(this);
  if (privacyAnswered()) co_await _sync();
  if (!self) co_return;
  co_await AppUpdate::check();
  if (!self) co_return;
  if (AppUpdate::autoUpdate() && AppUpdate::readySinceLastRun()) {
    if (AppUpdate::install()) {
      co_await DesktopWindow::instance().quit();
      co_return;
    }
  }
  co_await _controller->refreshSuggested();
  if (!self) co_return;
  if (!AppUpdate::isRequired()) co_await _connectOnLaunch();
}

QCoro::Task<> DesktopApp::_connectOnLaunch() {
  if (onboardingPassed() && DesktopSettings::connectOnLaunch())
    co_await _controller->connect(nullptr, QStringLiteral("launch"));
}

QCoro::Task<> DesktopApp::_sync() {
  const QPointer<DesktopApp> self(this);
  co_await syncWithServer(*_controller);
  if (!self || tunnelUp(*_controller) || _controller->busy()) co_return;
  co_await LatencyProbe::measure(ServerCatalog::servers());
  if (!self) co_return;
  co_await _controller->refreshSuggested();
}

void DesktopApp::consented() {
  Funnel::setConsented(true);
  Analytics::setAllowed(true);
  spawn(_sync());
}

QCoro::Task<> DesktopApp::wizardDone(bool connect) {
  Funnel::setOnboardingPassed(true);
  DesktopWindow::instance().toApp();
  if (connect) spawn(_controller->connect(nullptr, QStringLiteral("first_connect")));
  co_return;
}

void DesktopApp::resumed() {
  if (privacyAnswered()) spawn(_sync());
}

void DesktopApp::_settingsChanged() {
  const QString firewall = firewallKey();
  if (firewall != _lastFirewall) {
    _lastFirewall = firewall;
    spawn(_sendFirewall(firewall));
  }
  // A burst of changes is followed by one routing check.
  _debounce.start(settingsDebounce);
}

QCoro::Task<> DesktopApp::_sendFirewall(QString key) {
  const QPointer<DesktopApp> self(this);
  const std::optional<nlohmann::json> answer = co_await TunnelServiceClient::firewall();
  // Unsent, the key must not count as applied: the next change, or the service's return, sends
  // it again, so the kill switch never silently differs from the setting.
  if (self && !answer && _lastFirewall == key) _lastFirewall.clear();
}

void DesktopApp::_routingCheck() {
  const QString key = routingKey();
  if (key == _lastRouting) return;
  if (tunnelUp(*_controller)) {
    // AmneziaWG carries no routing document: the next tunnel picks the change up.
    if (_controller->activeTransport() == Transport::awg) return;
    AppLog::log(QStringLiteral("settings"), QStringLiteral("routing changed: reconnecting"));
    _lastRouting = key;
    spawn(_controller->connect(nullptr, QStringLiteral("settings")));
    return;
  }
  _lastRouting = key;
}

void DesktopApp::_followTunnel() {
  const bool up = tunnelUp(*_controller);
  if (up == _tunnelUp) return;
  _tunnelUp = up;
  if (up) {
    spawn(_lookUpExit(++_upEpoch));
  } else {
    LiveExit::setInfo(std::nullopt);
  }
}

QCoro::Task<> DesktopApp::_lookUpExit(qint64 epoch) {
  const QPointer<DesktopApp> self(this);
  std::optional<ConnectionInfo> info;
  try {
    info = (co_await Region::refresh(true)).value;
  } catch (...) {
    // An answer without an address: no exit to show.
  }
  // Only for the tunnel it was asked for: not after a drop, nor after a drop and a new tunnel.
  if (self && _tunnelUp && epoch == _upEpoch) LiveExit::setInfo(std::move(info));
}

void DesktopApp::_followService() {
  const TunnelStatus& status = _controller->status();
  const bool down = status.state == TunnelState::disconnected && status.error == QStringLiteral("service");
  if (down) {
    _serviceDown = true;
    return;
  }
  if (!_serviceDown) return;
  // The service answers again: it may have missed the last request, or started without it.
  _serviceDown = false;
  _lastFirewall = firewallKey();
  spawn(_sendFirewall(_lastFirewall));
}

void DesktopApp::_applyLanguage() {
  const QLocale locale = AppLanguage::locale();
  QLocale::setDefault(locale);
  QApplication::setLayoutDirection(rightToLeft(AppLanguage::current()) ? Qt::RightToLeft : Qt::LeftToRight);
}

void DesktopApp::_refreshViews(bool always) {
  const QString now = tag();
  if (!always && now == _tag) return;
  _tag = now;
  // A widget hands LanguageChange on to its children: one event to the window reaches every
  // view, dialogs laid over the root included.
  QWidget* window = this->window();
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(window, &change);
  for (QWidget* view : window->findChildren<QWidget*>())
    view->update();
  emit refreshed();
}

void DesktopApp::_showHome() {
  const WindowMode mode = DesktopWindow::instance().mode();
  const bool required = AppUpdate::isRequired() && mode != WindowMode::flyout;
  if (_home && _homeMode == mode && _homeRequired == required) return;
  if (QWidget* old = _home.data()) {
    // The old view may be the one whose action switched the form (the wizard's last step): it
    // leaves the layout now and goes once that action has returned.
    _layout->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  QWidget* view = nullptr;
  if (required) {
    view = new UpdateRequiredScreen([] { spawn(updateNow()); },
                                    new DesktopTitleBar([] { spawn(updateNow()); }), this);
  } else if (mode == WindowMode::app) {
    view = new DesktopShell([] { spawn(updateNow()); }, this);
  } else if (mode == WindowMode::flyout) {
    view = new TrayFlyout(this);
  } else {
    view =
        new SetupWizard([this] { consented(); }, [this](bool connect) { return wizardDone(connect); }, this);
  }
  _home = view;
  _homeMode = mode;
  _homeRequired = required;
  _layout->addWidget(view);
}

}  // namespace zelmor

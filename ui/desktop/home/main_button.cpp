/*
 * Turns the connection's look into a full set of button options and puts them on one lasting
 * button. The controller, the desktop settings and a language change all lead to `refresh`, which
 * builds the options anew, so no field of an earlier look lingers. Taps start their work through
 * `spawn` and the button changes only when a notification comes back.
 */
#include "ui/desktop/home/main_button.h"

#include <QEvent>
#include <QVBoxLayout>

#include "core/desktop_settings.h"
#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/home/home_state.h"
#include "ui/desktop/home/toggle_connection.h"
#include "ui/desktop/kit/d_button.h"

namespace zelmor {

namespace {

DButton::Options optionsFor(const QWidget* view, ConnectionController& controller) {
  DButton::Options options;
  options.height = MainButton::buttonHeight;
  options.expand = true;
  options.fontSize = MainButton::fontSize;
  // The tap handlers outlive this call and keep this pointer, so the controller must outlive the
  // button.
  ConnectionController* target = &controller;
  // The default tap for the looks below; only the failed one replaces it.
  options.onTap = [view, target] { spawn(toggleConnection(view, *target)); };
  switch (heroStateOf(controller)) {
    case HeroState::connected:
      options.label = L10n::vPNDisconnect();
      options.icon = QStringLiteral("power_settings_new");
      options.kind = DButtonKind::danger;
      break;
    case HeroState::connecting:
    case HeroState::disconnecting:
      options.label = L10n::vPNStatusConnecting() + QStringLiteral("…");
      options.kind = DButtonKind::soft;
      break;
    case HeroState::failed:
      options.label = L10n::vPNTryAgain();
      options.icon = QStringLiteral("refresh");
      options.shortcut = QStringLiteral("Ctrl+R");
      options.kind = DButtonKind::primary;
      // A retry connects outright instead of toggling, and passes its own source.
      options.onTap = [target] { spawn(target->connect(nullptr, QStringLiteral("retry"))); };
      break;
    case HeroState::disconnected:
      options.label = L10n::vPNConnect();
      options.icon = QStringLiteral("power_settings_new");
      options.shortcut = DesktopSettings::hotkeyLabel();
      options.kind = DButtonKind::primary;
      break;
  }
  return options;
}

}  // namespace

MainButton::MainButton(ConnectionController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _button = new DButton(optionsFor(this, _controller));
  layout->addWidget(_button);
  connect(&_controller, &ConnectionController::changed, this, [this] { refresh(); });
  // The hot key's label is part of the options, and changing it need not touch the controller.
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, [this] { refresh(); });
}

void MainButton::refresh() {
  _button->setOptions(optionsFor(this, _controller));
}

void MainButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor

/*
 * Shows a snapshot of the connection's facts above a fixed row of buttons, and can take a new one.
 * checkAgain sets `_checking` and spawns recheck, which asks for the address, files a usable
 * answer under the live exit or the home connection, and calls checked. That reads the facts again
 * from those stores and rebuilds the body, also when the request failed. The controller's change
 * signal reaches only the button, through refreshAgain.
 */
#include "ui/desktop/dialogs/ip_check.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "core/config/region.h"
#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/dialogs/copy_row.h"
#include "ui/desktop/dialogs/paragraph.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/dialogs/status_pill.h"
#include "ui/desktop/dialogs/verdict_box.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/live_exit.h"
#include "ui/palette.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

QCoro::Task<> recheck(QPointer<IpCheck> view, ConnectionController& controller) {
  // The state before the request is kept, to be compared with the state after it.
  const bool up = tunnelUp(controller);
  // A run in between may change which side of the tunnel the answer saw: it is dropped then.
  auto runSeen = std::make_shared<bool>(false);
  // A run can start and end entirely within the wait, and the busy check afterwards would miss it;
  // this handler records it.
  const QMetaObject::Connection watch =
      QObject::connect(&controller, &ConnectionController::changed, [runSeen, &controller] {
        if (controller.busy()) *runSeen = true;
      });
  std::optional<ConnectionInfo> answer;
  try {
    answer = (co_await Region::refresh(up)).value;
  } catch (...) {
    // A malformed answer is no answer.
  }
  // The connection has no receiver object to end it, so without this it would stay for as long as
  // the controller lives.
  QObject::disconnect(watch);
  if (answer && !*runSeen && !controller.busy()) {
    const bool connected = controller.status().state == TunnelState::connected;
    // Both ends of the wait must agree. If the tunnel was down at the start and is connected now,
    // neither branch runs, so a tunnel address is not filed as the home one.
    if (up && connected) {
      LiveExit::setInfo(std::move(answer));
    } else if (!up && !connected) {
      Region::setHomeInfo(std::move(answer));
    }
  }
  // The dialog may have been closed during the wait; the answer is stored all the same.
  if (view) view->checked();
}

QColor IpCheck::verdictColor(bool protectedNow) {
  return protectedNow ? Palette::pick(0xFF21BF5C, 0xFF2FD673) : Palette::red();
}

IpCheck::IpCheck(ConnectionController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller), _facts(IpCheckFacts::of(controller)) {
  setObjectName(QStringLiteral("ipCheck"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(24, 22, 24, 20);
  _layout->setSpacing(0);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  DButton::Options done;
  done.label = L10n::protocolsDone();
  done.kind = DButtonKind::plain;
  done.onTap = [this] { closeDesktopDialog(this); };
  auto* doneButton = new DButton(done, this);
  doneButton->setObjectName(QStringLiteral("done"));
  buttons->addWidget(doneButton);
  DButton::Options again;
  again.label = L10n::iPAgain();
  again.icon = QStringLiteral("refresh");
  again.onTap = [this] { checkAgain(); };
  _again = new DButton(again, this);
  _again->setObjectName(QStringLiteral("again"));
  buttons->addWidget(_again);
  _layout->addSpacing(18);
  _layout->addLayout(buttons);
  // With the view as context, the connection ends when the view is destroyed.
  connect(&controller, &ConnectionController::changed, this, [this] { refreshAgain(); });
  refresh();
  refreshAgain();
}

// The flag is set before the spawn: should the coroutine finish without suspending, checked would
// otherwise clear it first and the button would stay disabled.
void IpCheck::checkAgain() {
  if (_checking || _controller.busy()) return;
  _checking = true;
  refreshAgain();
  spawn(recheck(this, _controller));
}

void IpCheck::checked() {
  _checking = false;
  _facts = IpCheckFacts::of(_controller);
  refresh();
  refreshAgain();
}

void IpCheck::refreshAgain() {
  _again->setEnabled(!_checking && !_controller.busy());
}

void IpCheck::refresh() {
  // Immediate deletion works because refresh is called from the constructor and from checked, not
  // from a widget inside the body. The first call deletes null, which does nothing.
  delete _body;
  _body = new QWidget(this);
  auto* layout = new QVBoxLayout(_body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  // A local copy, so the colour functions below capture a plain value and not the view.
  const bool safe = _facts.protectedNow;

  auto* mascot = new Mascot(safe ? MascotMood::happy : MascotMood::worried, true, _body);
  mascot->setFixedSize(72, 72);
  layout->addWidget(mascot, 0, Qt::AlignHCenter);
  layout->addWidget(new Paragraph(
      L10n::iPTitle(),
      [] {
        TextStyle style = DS::title();
        style.size = 19;
        style.color = Palette::ink();
        return style;
      },
      Qt::AlignHCenter, _body));
  layout->addWidget(new Paragraph(
      L10n::iPSubtitle(), [] { return DS::caption(); }, Qt::AlignHCenter, _body));
  auto* pill = new StatusPill(
      safe ? L10n::iPProtected() : L10n::iPExposed(), [safe] { return verdictColor(safe); }, _body);
  pill->setObjectName(QStringLiteral("pill"));
  layout->addWidget(pill, 0, Qt::AlignHCenter);
  layout->addSpacing(4);
  const auto row = [&](const char* name, const QString& icon, const QString& label, const QString& value,
                       ServerPtr server) {
    auto* view = new CopyRow(icon, label, value, std::move(server), _body);
    view->setObjectName(QLatin1String(name));
    layout->addWidget(view);
  };
  row("address", QStringLiteral("public"), L10n::iPAddress(), _facts.address, nullptr);
  // Unprotected, the place shown is the device's own, so no server goes with it.
  row("location", QStringLiteral("place"), L10n::iPLocation(), _facts.location,
      safe ? _facts.server : nullptr);
  row("provider", QStringLiteral("cell_tower"), L10n::iPProvider(), _facts.provider, nullptr);
  auto* verdict = new VerdictBox(
      safe, safe ? L10n::iPRealHidden() : L10n::iPLeak(), _facts.realAddress,
      [safe] { return verdictColor(safe); }, _body);
  verdict->setObjectName(QStringLiteral("verdict"));
  layout->addWidget(verdict);
  // Index 0 keeps the new body above the spacing and the buttons.
  _layout->insertWidget(0, _body);
}

QCoro::Task<> showIpCheck(QWidget* context, ConnectionController& controller) {
  co_await showDesktopDialogValue(context, new IpCheck(controller), IpCheck::width);
}

}  // namespace zelmor

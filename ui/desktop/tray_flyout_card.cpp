/*
 * Shows the connection state in one card. refresh() reads the controller and the traffic, stores
 * _up and _busy, and sets the texts and the switch from them; the dot, the state text's style and
 * the background read _up for their colours. The card connects to no signal of either object, so
 * its owner has to call refresh() when they change; only a language change is handled here.
 */
#include "ui/desktop/tray_flyout_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/home/home_state.h"
#include "ui/desktop/home/toggle_connection.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/live_traffic.h"
#include "ui/palette.h"

namespace zelmor {

// Reads _up from the card at paint time and keeps no copy, so refresh() has to call update() on
// it.
class TrayFlyoutCard::Dot : public QWidget {
public:
  explicit Dot(const TrayFlyoutCard* card) : _card(card) { setFixedSize(8, 8); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_card->_up ? statusGreen() : Palette::textTertiary());
    painter.drawEllipse(QRectF(rect()));
  }

private:
  const TrayFlyoutCard* _card;
};

TrayFlyoutCard::TrayFlyoutCard(ConnectionController& controller, const LiveTraffic& traffic, QWidget* parent)
    : QWidget(parent), _controller(controller), _traffic(traffic) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  _dot = new Dot(this);
  top->addWidget(_dot, 0, Qt::AlignVCenter);
  _state = new StyledText({}, [this] {
    return TextStyle{16, 700, 1.3, _up ? Palette::greenText() : Palette::ink()};
  });
  top->addWidget(_state, 1);
  column->addLayout(top);
  _detail = new StyledText({}, [] { return DS::caption(); });
  column->addWidget(_detail);
  row->addLayout(column, 1);
  // The bool from the switch is ignored: refresh() sets the position from the controller, whose
  // state decides where the switch ends up.
  _switch = new DSwitch(false,
                        [this](bool) { spawn(toggleConnection(this, _controller, QStringLiteral("tray"))); });
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  // Needs all the child widgets, so it comes last.
  refresh();
}

void TrayFlyoutCard::refresh() {
  // Set before the texts, as the style function of _state reads _up.
  _up = tunnelUp(_controller);
  _busy = _controller.busy();
  // Up wins over busy: while both hold, the protected text is shown. Busy without up gives the
  // connecting text, a switch that is on and the off label.
  if (_up) {
    _state->setText(L10n::desktopTrayProtected());
    _detail->setText(formatSession(_traffic.session()) + QStringLiteral(" · IP ") + homeExitIp(_controller));
  } else {
    _state->setText(_busy ? L10n::vPNStatusConnecting() : L10n::desktopTrayNotProtected());
    _detail->setText(QStringLiteral("IP ") + homeExitIp(_controller));
  }
  _switch->setValue(_up || _busy);
  _switch->setLabel(_up ? L10n::desktopTrayOn() : L10n::desktopTrayOff());
  _dot->update();
  update();
}

QString TrayFlyoutCard::stateText() const {
  return _state->text();
}

QString TrayFlyoutCard::detail() const {
  return _detail->text();
}

void TrayFlyoutCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = Palette::elevated();
  if (_up) {
    fill = statusGreen();
    // At 12 percent the green only tints what lies behind the card.
    fill.setAlphaF(0.12f);
  }
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(box, fill);
}

void TrayFlyoutCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor

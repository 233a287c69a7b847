/*
 * Shows a server with a status line that is rewritten whenever the traffic sampler reports a
 * change. Text, colour and tap each ask the controller for the tunnel's state when they need it,
 * so no copy of that state is kept. The controller and the sampler are held by reference and must
 * outlive the chip.
 */
#include "ui/desktop/dashboard/place_chip.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/live_traffic.h"
#include "ui/widgets/server_flag.h"

namespace zelmor {

namespace {

// The chip is white in both themes, so its texts have fixed colours.
constexpr QRgb cityInk = 0xFF2A2A2A;
constexpr QRgb sessionInk = 0xFF157A3C;
constexpr QRgb connectInk = 0xFF3E5EFF;

}  // namespace

PlaceChip::PlaceChip(ServerPtr server, ConnectionController& controller, LiveTraffic& traffic,
                     std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _controller(controller), _traffic(traffic), _onTap(std::move(onTap)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 14, 6);
  row->setSpacing(8);
  row->addWidget(new ServerFlag(server, 26, true));
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  // The server is dereferenced here, so it must not be null; the hero makes a chip only when it
  // has one.
  column->addWidget(new StyledText(server->cityName(), [] {
    return TextStyle{13, 600, 1.3, QColor(cityInk)};
  }));
  // Starts empty; _refreshLine fills it below. The colour callback asks for the tunnel's state at
  // each call, so it can change along with the text.
  _line = new StyledText({}, [this] {
    return TextStyle{11, 500, 1.3, QColor(tunnelUp(_controller) ? sessionInk : connectInk)};
  });
  column->addWidget(_line);
  row->addLayout(column);
  // Fills the line at once, because the signal connected next only comes with the sampler's next
  // change.
  _refreshLine();
  // With `this` as receiver, Qt drops the connection when the chip is destroyed.
  connect(&_traffic, &LiveTraffic::changed, this, &PlaceChip::_refreshLine);
  if (!tunnelUp(_controller)) setCursor(Qt::PointingHandCursor);
}

QString PlaceChip::line() const {
  return _line->text();
}

void PlaceChip::_refreshLine() {
  _line->setText(tunnelUp(_controller) ? formatSession(_traffic.session()) + QStringLiteral(" · ") +
                                             connection_mode::title(_controller.mode())
                                       : L10n::dashboardConnect());
}

void PlaceChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  // Half the height as radius makes both ends full semicircles at whatever height the layout
  // gives.
  const qreal radius = height() / 2.0;
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void PlaceChip::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void PlaceChip::mouseReleaseEvent(QMouseEvent* event) {
  // The press must have begun on the chip with the left button, and the release must fall inside
  // it; a press dragged off the chip does nothing.
  const bool tapped =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  // The tunnel is tested at the release, so a tap whose press came before the tunnel was up is
  // ignored. The last test matters because calling an empty std::function throws.
  if (tapped && !tunnelUp(_controller) && _onTap) _onTap();
}

}  // namespace zelmor

/*
 * Boils the state of the connection and the traffic down to a text, a dot colour and a rates
 * string, and paints from these alone. They are worked out in one place, which runs at
 * construction and again on a page change, a notification or a language change. Painting therefore
 * never asks the controller.
 */
#include "ui/desktop/shell/status_line.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/format_rate.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/shell/start_edge.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr qreal sidePadding = 16;
constexpr qreal gap = 8;

QColor green() {
  return Palette::pick(0xFF21BF5C, 0xFF2FD673);
}
QColor grey() {
  return Palette::pick(0x662A2A2A, 0xFF6B7290);
}
QColor amber() {
  return Palette::pick(0xFFF2991A, 0xFFFFB547);
}
QColor red() {
  return Palette::pick(0xFFE3574F, 0xFFFF7A7A);
}

}  // namespace

// The controller and the sampler are held by reference, so both must outlive this widget.
StatusLine::StatusLine(ConnectionController& controller, LiveTraffic& traffic, DesktopPage page,
                       QWidget* parent)
    : QWidget(parent), _controller(controller), _traffic(traffic), _page(page) {
  setObjectName(QStringLiteral("statusLine"));
  setFixedHeight(lineHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&controller, &ConnectionController::changed, this, [this] { refresh(); });
  connect(&traffic, &LiveTraffic::changed, this, [this] { refresh(); });
  refresh();
}

void StatusLine::setPage(DesktopPage page) {
  _page = page;
  refresh();
}

void StatusLine::refresh() {
  const bool up = tunnelUp(_controller);
  const ServerPtr server = shownServer(_controller);
  // With no server to show, the city is empty and the texts below are made without a name.
  const QString city = server ? server->cityName() : QString();
  // The order of the tests decides what shows. The servers page comes first and hides even a
  // failure, and busy comes before the last failure, so a new attempt shows amber and not the red
  // of the one before.
  if (_page == DesktopPage::servers) {
    _text = L10n::desktopStatusServersCount(static_cast<int>(ServerCatalog::servers().size()));
    _dot = up ? green() : grey();
  } else if (up) {
    _text = L10n::desktopStatusProtected(sessionModeLabel(_controller), city, homeExitIp(_controller));
    _dot = green();
  } else if (_controller.busy()) {
    _text = L10n::desktopStatusConnecting(city);
    _dot = amber();
  } else if (!_controller.lastFailure()) {
    _text = L10n::desktopStatusReady(city);
    _dot = grey();
  } else {
    _text = L10n::desktopStatusBlocked();
    _dot = red();
  }
  // Depends on the tunnel alone, so the rates show on the servers page too.
  _rates = up ? QStringLiteral("↓ ") + formatRate(_traffic.down()) + QStringLiteral("   ↑ ") +
                    formatRate(_traffic.up())
              : QString();
  setAccessibleName(_text);
  update();
}

void StatusLine::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRectF(0, 0, width(), 1), Palette::hairline());
  // Centres in the space below the hairline: at height 33 that is 17, midway between 1 and 33, and
  // the 7-pixel dot starts at 13.5.
  const qreal middle = (height() + 1) / 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(_dot);
  painter.drawEllipse(fromStart(*this, QRectF(sidePadding, middle - dotSize / 2.0, dotSize, dotSize)));

  const TextStyle caption = DS::caption();
  const QFont font = caption.font();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(caption.color.value_or(Palette::textSecondary()));
  qreal end = width() - sidePadding;
  if (!_rates.isEmpty()) {
    const qreal ratesWidth = metrics.horizontalAdvance(_rates);
    painter.drawText(fromStart(*this, QRectF(end - ratesWidth, 1, ratesWidth, height() - 1)),
                     Qt::AlignVCenter | endAligned(*this), _rates);
    end -= ratesWidth + 2 * gap;
  }
  const qreal textStart = sidePadding + dotSize + gap;
  // In a narrow window the rates can reach past the text's start; the floor of 0 keeps the width
  // from going negative.
  const QRectF textBox(textStart, 1, std::max<qreal>(0, end - textStart), height() - 1);
  painter.drawText(fromStart(*this, textBox), Qt::AlignVCenter | startAligned(*this),
                   metrics.elidedText(_text, Qt::ElideRight, textBox.width()));
}

}  // namespace zelmor

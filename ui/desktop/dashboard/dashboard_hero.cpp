/*
 * Builds the dashboard's banner as a snapshot: the tunnel's state is read once in the constructor
 * and decides the mascot, the texts and, through the stored flag, the painted background. A later
 * change of the tunnel needs a new banner. Only the place chip keeps the controller and the
 * traffic sampler, and it receives the tap callback.
 */
#include "ui/desktop/dashboard/dashboard_hero.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/runtime/clock.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/dashboard/dashboard_facts.h"
#include "ui/desktop/dashboard/place_chip.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

namespace {

// Room for the shadow below the banner.
constexpr int shadowRoom = 14;

QColor white(qreal opacity) {
  QColor colour(Qt::white);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

}  // namespace

DashboardHero::DashboardHero(ConnectionController& controller, LiveTraffic& traffic,
                             std::function<void()> onChipTap, QWidget* parent)
    : QWidget(parent), _protected(tunnelUp(controller)) {
  auto* row = new QHBoxLayout(this);
  // The bottom margin is 20 + 14 = 34, because the lowest 14 pixels lie outside the banner. This
  // keeps the contents centred on the painted box and not on the whole widget.
  row->setContentsMargins(20, 20, 20, 20 + shadowRoom);
  row->setSpacing(14);
  auto* mascot = new Mascot(_protected ? MascotMood::happy : MascotMood::sleepy, true);
  mascot->setFixedSize(56, 56);
  row->addWidget(mascot);

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  // Local time, since the greeting is for the user's own hour. It is read once, so the greeting
  // stays as built when the hour passes.
  const int hour = Clock::current().now().toLocalTime().time().hour();
  column->addWidget(new StyledText(dashboard_facts::greeting(hour), [] {
    return TextStyle{12, 400, 1.4, white(0.7)};
  }));
  column->addWidget(new StyledText(
      _protected ? L10n::dashboardHeroProtectedTitle() : L10n::dashboardHeroExposedTitle(), [] {
        return TextStyle{20, 700, 1.3, white(1)};
      }));
  // May be null. The protected text then gets an empty city name, and no chip is made, which
  // leaves chip() null.
  const ServerPtr place = dashboard_facts::placeServer(controller);
  column->addWidget(new StyledText(_protected
                                       ? L10n::dashboardHeroProtected(place ? place->cityName() : QString())
                                       : L10n::dashboardHeroExposed(),
                                   [] {
                                     return TextStyle{12, 400, 1.4, white(0.7)};
                                   }));
  row->addLayout(column, 1);
  if (place) {
    // The callback is moved into the chip, so it must not be used after this line.
    _chip = new PlaceChip(place, controller, traffic, std::move(onChipTap));
    row->addWidget(_chip, 0, Qt::AlignVCenter);
  }
}

void DashboardHero::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Leaves the shadow's strip free at the bottom; it has to agree with the layout's bottom margin.
  const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -shadowRoom);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  if (_protected) {
    QColor shadow = Palette::accent();
    shadow.setAlphaF(0.25f);
    // Painted before the gradient, which then covers the part under the banner and leaves the
    // shadow visible only around it.
    BoxShadow::paint(painter, shape, shadow, QPointF(0, 8), 20);
    painter.fillPath(shape, Palette::accentGradient(box));
    return;
  }
  // Runs from left to right, since both ends share the same y. The right end has an alpha of 0.85,
  // so what lies behind the banner shows through slightly there.
  QLinearGradient graphite(box.topLeft(), box.topRight());
  QColor end = Palette::graphite();
  end.setAlphaF(0.85f);
  graphite.setColorAt(0, Palette::graphite());
  graphite.setColorAt(1, end);
  painter.fillPath(shape, graphite);
}

}  // namespace zelmor

/*
 * Shows the dashboard under a fixed header and replaces its whole scrolled body whenever something
 * it displays changes. Wiring comes first: once the scope can be found, the page subscribes to the
 * controller and the settings and builds its first body. From then on each notification leads to a
 * rebuild, which reads the current values afresh. A switch therefore only writes its setting, and
 * the settings counter brings the new value back to the page.
 */
#include "ui/desktop/dashboard_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/analytics/analytics.h"
#include "core/desktop_settings.h"
#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/dashboard/achievements.h"
#include "ui/desktop/dashboard/dashboard_hero.h"
#include "ui/desktop/dashboard/security_checkup.h"
#include "ui/desktop/dashboard/switch_line.h"
#include "ui/desktop/dashboard/tool_tile.h"
#include "ui/desktop/dashboard/week_card.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/dialogs/ip_check.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/group_label.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/shell/page_header.h"
#include "ui/palette.h"

namespace zelmor {

DashboardPage::DashboardPage(QWidget* parent) : QWidget(parent) {
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  auto* header = new PageHeader([] { return L10n::desktopNavDashboard(); });
  header->setContentsMargins(24, 24, 24, 0);
  _layout->addWidget(header);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  // The body takes the viewport's width, so the page scrolls vertically only.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _layout->addWidget(_scroll, 1);
  _wire();
}

// Runs from the constructor and again at each show, and does its work once, on the first call that
// finds a scope. The flag keeps a later show from connecting the signals twice, which would
// rebuild the body twice for each change.
void DashboardPage::_wire() {
  DesktopScope* scope = DesktopScope::find(this);
  if (_wired || !scope) return;
  _wired = true;
  connect(&scope->controller(), &ConnectionController::changed, this, &DashboardPage::_rebuild);
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, &DashboardPage::_rebuild);
  _rebuild();
}

void DashboardPage::showEvent(QShowEvent* event) {
  // A page made before it was placed in the window finds its scope once shown.
  _wire();
  QWidget::showEvent(event);
}

void DashboardPage::changeEvent(QEvent* event) {
  // Before the wiring there is no body to translate; the first build will read the texts in the
  // language current by then.
  if (event->type() == QEvent::LanguageChange && _wired) _rebuild();
  QWidget::changeEvent(event);
}

void DashboardPage::_rebuild() {
  DesktopScope* scope = DesktopScope::find(this);
  if (!scope) return;
  // Read before the swap, because the scroll bar's range follows the body and its value can be
  // lost with the old one.
  const int scrolled = _scroll->verticalScrollBar()->value();
  QWidget* body = _buildBody(*scope);
  // takeWidget hands the old body over to the caller, so it has to be deleted here. On the first
  // build it returns null, and the delete does nothing. The new body is already built by now, so
  // the banner pointer no longer refers to the one that goes.
  delete _scroll->takeWidget();
  _scroll->setWidget(body);
  _scroll->verticalScrollBar()->setValue(scrolled);
}

// Builds a complete new body from the current state and returns it without a parent; the scroll
// area takes ownership in the rebuild. It also points the banner member at the new banner.
QWidget* DashboardPage::_buildBody(DesktopScope& scope) {
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(24, 16, 24, 24);
  row->setSpacing(20);

  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  DesktopServices* services = scope.services();
  _hero = new DashboardHero(scope.controller(), scope.traffic(), [services] {
    // Connects, or cancels a run that is busy.
    if (services) spawn(services->toggle());
  });
  left->addWidget(_hero);
  left->addWidget(
      new GroupLabel(L10n::dashboardSectionSettings(),
                     new StyledText(L10n::desktopNavSettings() + QStringLiteral(" · Ctrl+,"), &DS::caption)));
  left->addWidget(_switches());
  left->addWidget(new GroupLabel(L10n::dashboardToolsTitle()));
  left->addWidget(_tools(scope));
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  right->addWidget(new WeekCard);
  right->addWidget(new SecurityCheckup);
  right->addWidget(new Achievements);
  right->addStretch(1);

  // The columns share the width 3 to 2 as far as their size limits allow: a body 1048 wide has 980
  // left after the margins and the gap, giving 588 and 392.
  row->addLayout(left, 3);
  row->addLayout(right, 2);
  return body;
}

QWidget* DashboardPage::_switches() {
  auto* lines = new QWidget;
  auto* column = new QVBoxLayout(lines);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const std::vector<SwitchLine::Options> options = {
      {QStringLiteral("wifi"), &Palette::accent, L10n::dashboardAutoWifiTitle(),
       L10n::dashboardAutoWifiSubtitle(), DesktopSettings::reconnect(),
       [](bool on) { DesktopSettings::setReconnect(on); }},
      {QStringLiteral("verified_user"), &Palette::green, L10n::desktopSettingsConnectOnLaunch(),
       L10n::desktopSettingsConnectOnLaunchHint(), DesktopSettings::connectOnLaunch(),
       [](bool on) { DesktopSettings::setConnectOnLaunch(on); }},
      {QStringLiteral("block"), &Palette::coral, L10n::dashboardKillSwitchTitle(),
       L10n::dashboardKillSwitchSubtitle(), DesktopSettings::killSwitch(),
       [](bool on) { DesktopSettings::setKillSwitch(on); }},
      // Consent is no desktop setting: the page raises the settings counter itself, so every
      // listener redraws.
      {QStringLiteral("insights"), &Palette::violet, L10n::dashboardAnalytics(),
       L10n::dashboardAnalyticsHint(), Analytics::allowed(),
       [](bool on) {
         // Stored before the counter is raised, since the rebuild that follows reads the consent
         // again to set the switch.
         Analytics::setAllowed(on);
         DesktopSettings::changed().raise();
       }},
  };
  for (const auto& line : options)
    column->addWidget(new SwitchLine(line));
  return new DCard(lines, QMargins(16, 8, 16, 8));
}

// Makes the two tool tiles, which share the row equally through their stretch of 1. The address
// check is given the page as its context and not the tile, because a rebuild deletes the tiles
// while the page stays.
QWidget* DashboardPage::_tools(DesktopScope& scope) {
  auto* tools = new QWidget;
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(
      new ToolTile({QStringLiteral("public"), &Palette::accent, L10n::dashboardToolsIp(),
                    L10n::dashboardToolsIpHint(),
                    [this, controller = &scope.controller()] { spawn(showIpCheck(this, *controller)); },
                    std::nullopt}),
      1);
  // The shortcut passed here is only drawn as a key cap; the tile binds no key to it.
  row->addWidget(new ToolTile({QStringLiteral("speed"), &Palette::green, L10n::dashboardToolsSpeed(),
                               L10n::dashboardToolsSpeedHint(), [] { DesktopNav::go(DesktopPage::servers); },
                               QStringLiteral("Ctrl+2")}),
                 1);
  return tools;
}

}  // namespace zelmor

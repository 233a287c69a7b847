/*
 * Lays out the home page once, in the constructor, and then leaves it alone. Both constructors end
 * in `_build`, which hands the same controller to the session view and to the three widgets of the
 * side column. The page connects no signals itself, so the controller and the sampler must outlive
 * it.
 */
#include "ui/desktop/home/home_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/home/main_button.h"
#include "ui/desktop/home/mode_panel.h"
#include "ui/desktop/home/server_panel.h"
#include "ui/desktop/home/session_view.h"
#include "ui/desktop/shell/page_header.h"

namespace zelmor {

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
  // The scope is looked up from the parent, so the parent must already lead to one.
  DesktopScope& scope = DesktopScope::of(parent);
  _build(scope.controller(), scope.traffic(), scope.services());
}

HomePage::HomePage(ConnectionController& controller, LiveTraffic& traffic, DesktopServices* services,
                   QWidget* parent)
    : QWidget(parent) {
  _build(controller, traffic, services);
}

void HomePage::_build(ConnectionController& controller, LiveTraffic& traffic, DesktopServices* services) {
  setObjectName(QStringLiteral("homePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  _header = new PageHeader([] { return L10n::desktopNavHome(); });
  layout->addWidget(_header);
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  _session = new SessionView(controller, traffic, services);
  row->addWidget(_session, 1);
  auto* side = new QVBoxLayout;
  side->setSpacing(12);
  _servers = new ServerPanel(controller);
  _modes = new ModePanel(controller);
  _main = new MainButton(controller);
  side->addWidget(_servers, 1);
  side->addWidget(_modes);
  side->addWidget(_main);
  auto* sideBox = new QWidget;
  sideBox->setFixedWidth(sideWidth);
  sideBox->setLayout(side);
  // Without zero margins, the style's default ones would eat into the fixed 372 of the side box.
  side->setContentsMargins(0, 0, 0, 0);
  row->addWidget(sideBox);
  layout->addLayout(row, 1);
}

}  // namespace zelmor

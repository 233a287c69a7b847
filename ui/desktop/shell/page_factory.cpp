/*
 * Turns a page value into a new widget owned by the given parent, with an object name to find it
 * by. Nothing is cached, so each call builds another page.
 */
#include "ui/desktop/shell/page_factory.h"

#include <QLayout>
#include <QWidget>

#include "ui/desktop/dashboard_page.h"
#include "ui/desktop/exclusions_page.h"
#include "ui/desktop/home/home_page.h"
#include "ui/desktop/servers_page.h"
#include "ui/desktop/settings_page.h"
#include "ui/desktop/support_page.h"

namespace zelmor {

namespace {

// The room between the page area's edges and a page's content.
constexpr int pagePadding = 24;

}  // namespace

QWidget* makeDesktopPage(DesktopPage page, QWidget* parent) {
  QWidget* view = nullptr;
  // Every page value needs a case here: without one the view stays null, and naming it below would
  // dereference null.
  switch (page) {
    case DesktopPage::dashboard:
      view = new DashboardPage(parent);
      break;
    case DesktopPage::support:
      view = new SupportPage(parent);
      break;
    case DesktopPage::settings:
      view = new SettingsPage(parent);
      break;
    case DesktopPage::home:
      view = new HomePage(parent);
      // The home page's own layout runs to its edges.
      view->layout()->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
      break;
    case DesktopPage::servers:
      view = new ServersPage(parent);
      break;
    case DesktopPage::exclusions:
      view = new ExclusionsPage(parent);
      break;
  }
  // Indexed by the number of the enum value, not by the order of the cases above, so value 2 gives
  // "dashboardPage". A new page needs its name at the matching position.
  static const char* const names[] = {"homePage",       "serversPage", "dashboardPage",
                                      "exclusionsPage", "supportPage", "settingsPage"};
  view->setObjectName(QString::fromLatin1(names[static_cast<int>(page)]));
  return view;
}

}  // namespace zelmor

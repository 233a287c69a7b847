#include "ui/desktop/shell/page_factory.h"

#include <QVBoxLayout>
#include <QWidget>

#include "ui/desktop/exclusions_page.h"
#include "ui/desktop/home/home_page.h"
#include "ui/desktop/servers_page.h"
#include "ui/desktop/shell/page_header.h"

namespace zelmor {

namespace {

// The room between the page area's edges and a page's content.
constexpr int pagePadding = 24;

// A page whose content is not built yet: its header alone.
QWidget* headerOnly(DesktopPage page, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
  column->addWidget(new PageHeader([page] { return desktopPageTitle(page); }, view));
  column->addStretch(1);
  return view;
}

}  // namespace

QWidget* makeDesktopPage(DesktopPage page, QWidget* parent) {
  QWidget* view = nullptr;
  switch (page) {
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
    case DesktopPage::dashboard:
    case DesktopPage::support:
    case DesktopPage::settings:
      view = headerOnly(page, parent);
      break;
  }
  static const char* const names[] = {"homePage",       "serversPage", "dashboardPage",
                                      "exclusionsPage", "supportPage", "settingsPage"};
  view->setObjectName(QString::fromLatin1(names[static_cast<int>(page)]));
  return view;
}

}  // namespace zelmor

#include "ui/desktop/desktop_page.h"

#include "l10n/l10n.h"

namespace zelmor {

QString desktopPageTitle(DesktopPage page) {
  switch (page) {
    case DesktopPage::home:
      return L10n::desktopNavHome();
    case DesktopPage::servers:
      return L10n::desktopNavServers();
    case DesktopPage::dashboard:
      return L10n::desktopNavDashboard();
    case DesktopPage::exclusions:
      return L10n::desktopNavExclusions();
    case DesktopPage::support:
      return L10n::desktopNavSupport();
    case DesktopPage::settings:
      return L10n::desktopNavSettings();
  }
  return {};
}

QString desktopPageIcon(DesktopPage page) {
  switch (page) {
    case DesktopPage::home:
      return QStringLiteral("home");
    case DesktopPage::servers:
      return QStringLiteral("format_list_bulleted");
    case DesktopPage::dashboard:
      return QStringLiteral("grid_view");
    case DesktopPage::exclusions:
      return QStringLiteral("call_split");
    case DesktopPage::support:
      return QStringLiteral("help_outline");
    case DesktopPage::settings:
      return QStringLiteral("tune");
  }
  return {};
}

}  // namespace zelmor

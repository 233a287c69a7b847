#include "ui/desktop/desktop_nav.h"

namespace zelmor {

DesktopNav& DesktopNav::notifier() {
  static DesktopNav* instance = new DesktopNav();
  return *instance;
}

DesktopPage DesktopNav::page() {
  return notifier()._page;
}

DesktopPage DesktopNav::go(DesktopPage page) {
  DesktopNav& nav = notifier();
  if (nav._page != page) {
    nav._page = page;
    emit nav.pageChanged(page);
  }
  return page;
}

std::optional<QString> DesktopNav::inspected() {
  return notifier()._inspected;
}

void DesktopNav::setInspected(std::optional<QString> location) {
  DesktopNav& nav = notifier();
  if (nav._inspected == location) return;
  nav._inspected = std::move(location);
  emit nav.inspectedChanged();
}

void DesktopNav::resetForTesting() {
  DesktopNav& nav = notifier();
  nav._page = DesktopPage::home;
  nav._inspected.reset();
}

}  // namespace zelmor

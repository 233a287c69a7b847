#include "ui/desktop/desktop_scope.h"

#include <QWidget>

namespace zelmor {

DesktopScope::DesktopScope(QWidget* root, ConnectionController& controller, DesktopServices* services,
                           LiveTraffic& traffic)
    : QObject(root), _controller(controller), _services(services), _traffic(traffic) {
  setObjectName(QStringLiteral("desktopScope"));
}

DesktopScope* DesktopScope::find(const QWidget* widget) {
  for (const QWidget* at = widget; at; at = at->parentWidget())
    if (auto* scope = at->findChild<DesktopScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  return nullptr;
}

DesktopScope& DesktopScope::of(const QWidget* widget) {
  DesktopScope* scope = find(widget);
  if (!scope) qFatal("a desktop view was used outside the desktop root");
  return *scope;
}

}  // namespace zelmor

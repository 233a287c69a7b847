/*
 * Sends one click down the first path that applies: the desktop services, the app window when an
 * update is required, or the controller itself.
 */
#include "ui/desktop/home/toggle_connection.h"

#include <QWidget>

#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor {

// The source is taken by value to last across suspensions; the controller is a reference and must
// outlive the task.
QCoro::Task<> toggleConnection(const QWidget* view, ConnectionController& controller, QString source) {
  // Looked up at once: the view may be gone when the toggle ends.
  const DesktopScope* scope = DesktopScope::find(view);
  // No scope and a scope without services both end in null and go on to the direct path.
  if (DesktopServices* services = scope ? scope->services() : nullptr) {
    co_await services->toggle(std::move(source));
    co_return;
  }
  if (AppUpdate::isRequired()) {
    DesktopWindow::instance().showApp();
    co_return;
  }
  if (tunnelUp(controller) || controller.busy()) {
    co_await controller.disconnect(std::move(source));
  } else {
    co_await controller.connect(nullptr, std::move(source));
  }
}

}  // namespace zelmor

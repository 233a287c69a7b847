#include "ui/desktop/home/toggle_connection.h"

#include <QWidget>

#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor {

QCoro::Task<> toggleConnection(ConnectionController& controller, QString source) {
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

#include "core/server_sync.h"

#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop/tunnel_state.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_list_error.h"
#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"

namespace zelmor {

namespace {

// While a tunnel is up or being set up, the address the API sees is the server's: neither the
// region nor the home information may come from it, and probing would go through the tunnel.
bool tunnelUp(const ConnectionController& controller) {
  return controller.status().state != TunnelState::disconnected || controller.busy();
}

SyncOutcome stopped(SyncStep step, const QString& error) {
  AppLog::quietFailure(QStringLiteral("Sync"), syncStepName(step), error);
  return {step, error};
}

}  // namespace

QString syncStepName(SyncStep step) {
  switch (step) {
    case SyncStep::none:
      return QStringLiteral("none");
    case SyncStep::registration:
      return QStringLiteral("registration");
    case SyncStep::region:
      return QStringLiteral("region");
    case SyncStep::home:
      return QStringLiteral("home");
    case SyncStep::servers:
      return QStringLiteral("servers");
    case SyncStep::config:
      return QStringLiteral("config");
    case SyncStep::update:
      return QStringLiteral("update");
    case SyncStep::access:
      return QStringLiteral("access");
    case SyncStep::awg:
      return QStringLiteral("awg");
    case SyncStep::suggested:
      return QStringLiteral("suggested");
  }
  return QStringLiteral("none");
}

QCoro::Task<SyncOutcome> syncWithServer(ConnectionController& controller) {
  co_await DeviceIdentity::registerDevice();

  const Parsed<ConnectionInfo> connection = co_await Region::refresh(tunnelUp(controller));
  if (!connection.error.isEmpty()) co_return stopped(SyncStep::region, connection.error);
  // A run may have begun while the request ran: asked again.
  if (connection.value && !tunnelUp(controller)) Region::setHomeInfo(connection.value);

  try {
    co_await ServerCatalog::refresh();
  } catch (const ServerListError& error) {
    co_return stopped(SyncStep::servers, QString::fromUtf8(error.what()));
  }
  co_await RemoteConfig::refresh();
  co_await AppUpdate::check();
  RegionalAccess::update(ServerCatalog::servers(), tunnelUp(controller));
  co_await AwgIdentity::registerIfNeeded(ServerCatalog::servers());
  co_await controller.refreshSuggested();
  co_return SyncOutcome{};
}

}  // namespace zelmor

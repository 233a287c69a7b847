/*
 * Resets the app's process-wide stores one after another and then deletes the objects they have
 * left for the event loop. The order is the rule to keep: a store added here belongs above those
 * it uses.
 */
#include "tests/support/app_stores.h"

#include <QCoreApplication>
#include <QEvent>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/deep_link.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop_settings.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "core/servers/latency_probe.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_flags.h"
#include "core/split/split_tunneling.h"
#include "core/update/app_update.h"
#include "l10n/app_language.h"
#include "l10n/strings.h"

namespace zelmor::testing {

void resetAppStores() {
  // Users before what they use: the pipe client and the stores that call the API first, the
  // settings they read last.
  TunnelServiceClient::resetForTesting();
  AppUpdate::resetForTesting();
  AwgIdentity::resetForTesting();
  ServerCatalog::resetForTesting();
  ServerFlags::resetForTesting();
  RegionalAccess::resetForTesting();
  LatencyProbe::resetForTesting();
  SplitTunneling::resetForTesting();
  RemoteConfig::resetForTesting();
  Region::resetForTesting();
  DeviceIdentity::resetForTesting();
  SecureStore::resetForTesting();
  ConfigApi::resetForTesting();
  Analytics::resetForTesting();
  deep_link::resetForTesting();
  Funnel::resetForTesting();
  DesktopSettings::resetForTesting();
  AppLanguage::resetForTesting();
  Strings::resetForTesting();
  AppInfo::resetForTesting();
  AppConfig::resetForTesting();
  Preferences::resetForTesting();
  // The log goes last, so it is still in place while the others are reset.
  AppLog::resetForTesting();
  // Objects given to deleteLater() normally wait for a running event loop. A null receiver covers
  // all objects of this thread, and the event type leaves other posted events queued. It has to
  // follow the resets, which post these deletions.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zelmor::testing

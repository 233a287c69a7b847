/*
 * Decides whether the explainer is due, testing the remote flag and the stored preference before
 * it asks the tunnel service.
 */
#include "core/vpn/vpn_permission.h"

#include <QString>

#include "core/config/remote_config.h"
#include "core/desktop/vpn_channel.h"
#include "core/platform/preferences.h"

namespace zelmor {

namespace {

const QString explainedKey = QStringLiteral("vpn.permissionExplained");

}  // namespace

QCoro::Task<bool> VpnPermission::needsExplainer() {
  // With the flag off nothing is stored, so turning it on later starts from the preference as it
  // was.
  if (!RemoteConfig::flag(QStringLiteral("permissionExplainer"))) co_return false;
  const bool explainedBefore = co_await explained();
  if (explainedBefore) co_return false;
  const bool prepared = co_await VpnChannel::isPrepared();
  if (!prepared) co_return true;
  co_await markExplained();
  co_return false;
}

QCoro::Task<bool> VpnPermission::explained() {
  co_return Preferences::boolValue(explainedKey).value_or(false);
}

QCoro::Task<> VpnPermission::markExplained() {
  Preferences::setBool(explainedKey, true);
  co_return;
}

}  // namespace zelmor

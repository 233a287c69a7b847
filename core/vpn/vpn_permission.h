#pragma once

#include <qcoro/qcorotask.h>

namespace zelmor {

// Whether a connect first shows the VPN-permission explainer: only while the remote flag
// "permissionExplainer" is on, the preference "vpn.permissionExplained" is not set and the tunnel
// service does not answer. Once the service has answered, the preference is set and the explainer
// never applies again. Event-loop thread only.
class VpnPermission {
public:
  static QCoro::Task<bool> needsExplainer();
  // The preference, false when absent.
  static QCoro::Task<bool> explained();
  static QCoro::Task<> markExplained();
};

}  // namespace zelmor

#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform/network_interface_source.h"

namespace zelmor {

// The kind of the machine's active network, for the connection reports. Event-loop thread only.
class NetworkKind {
public:
  enum Value { wifi, cellular, other, none };

  // The kind of the interfaces listed now.
  static QCoro::Task<Value> current();

  // Counts the interfaces that are up and have an address, leaving out loopback and the tunnel
  // (names starting with "tun", the adapter "Zelmor"). None left: `none`. Any that the platform
  // calls Wi-Fi, or whose lower-case name starts with "wlan" or "wifi": `wifi`. Else any whose
  // name holds "rmnet" or starts with "ccmni", "pdp", "seth" or "wwan" (the Linux modem):
  // `cellular`. Else, and when the listing failed, `other`.
  static Value classify(const std::optional<std::vector<NetworkInterfaceInfo>>& interfaces);

  // The kind's name ("wifi").
  static QString name(Value kind);

  // Replaces the interface listing (nullptr: the Qt one again).
  static void setSourceForTesting(std::shared_ptr<NetworkInterfaceSource> source);
  static void resetForTesting();
};

}  // namespace zelmor

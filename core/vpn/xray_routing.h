#pragma once

#include <QStringList>

namespace zelmor {

// What split tunnelling asks of the proxy-engine document's rules.
struct XrayRouting {
  // The private and local ranges bypass the tunnel instead of being blocked.
  bool allowLan = false;
  // Only the listed traffic uses the tunnel; otherwise the listed traffic bypasses it.
  bool onlyListed = false;
  QStringList domains;    // "domain:<name>" or "full:<name>"
  QStringList ipRanges;   // CIDR texts
  QStringList processes;  // program file names

  bool operator==(const XrayRouting&) const = default;
};

}  // namespace zelmor

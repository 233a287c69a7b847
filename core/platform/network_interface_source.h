#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace zelmor {

// One network interface of the machine, as the network-kind check needs it.
struct NetworkInterfaceInfo {
  QString name;       // the name people see (on Windows the adapter's alias, such as "Wi-Fi")
  bool wifi = false;  // the platform reports it as a Wi-Fi interface
  bool up = false;    // administratively up and running
  bool loopback = false;
  bool hasAddress = false;
};

// Lists the machine's network interfaces.
class NetworkInterfaceSource {
public:
  virtual ~NetworkInterfaceSource() = default;
  // The interfaces, or none when they cannot be listed.
  virtual std::optional<std::vector<NetworkInterfaceInfo>> list() = 0;
};

}  // namespace zelmor

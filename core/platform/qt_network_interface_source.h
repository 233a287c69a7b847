#pragma once

#include "core/platform/network_interface_source.h"

namespace zelmor {

// The interfaces as QNetworkInterface reports them, named by their human-readable name.
class QtNetworkInterfaceSource : public NetworkInterfaceSource {
public:
  std::optional<std::vector<NetworkInterfaceInfo>> list() override;
};

}  // namespace zelmor

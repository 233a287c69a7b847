/*
 * Copies Qt's list of network interfaces into plain records, with down and loopback ones kept and
 * only flagged.
 */
#include "core/platform/qt_network_interface_source.h"

#include <QNetworkInterface>

namespace zelmor {

std::optional<std::vector<NetworkInterfaceInfo>> QtNetworkInterfaceSource::list() {
  std::vector<NetworkInterfaceInfo> interfaces;
  for (const QNetworkInterface& each : QNetworkInterface::allInterfaces()) {
    const QNetworkInterface::InterfaceFlags flags = each.flags();
    NetworkInterfaceInfo info;
    info.name = each.humanReadableName();
    info.wifi = each.type() == QNetworkInterface::Wifi;
    // IsUp alone means enabled; a port without a cable can be up yet not running, so both are
    // required.
    info.up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
    info.loopback =
        flags.testFlag(QNetworkInterface::IsLoopBack) || each.type() == QNetworkInterface::Loopback;
    info.hasAddress = !each.addressEntries().isEmpty();
    interfaces.push_back(std::move(info));
  }
  // Finding no interfaces gives an empty list, not nullopt.
  return interfaces;
}

}  // namespace zelmor

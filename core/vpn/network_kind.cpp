/*
 * Reduces one listing of the machine's interfaces to a single kind. The asking call takes the
 * shared source, creating the Qt one when none is installed, and passes its list to a
 * classification that keeps no state. The source sits in one function-local static, which the
 * testing calls replace or clear.
 */
#include "core/vpn/network_kind.h"

#include "core/platform/qt_network_interface_source.h"

namespace zelmor {

namespace {

std::shared_ptr<NetworkInterfaceSource>& installedSource() {
  static std::shared_ptr<NetworkInterfaceSource> source;
  return source;
}

bool isTunnel(const NetworkInterfaceInfo& info) {
  return info.name == QStringLiteral("Zelmor") || info.name.toLower().startsWith(QStringLiteral("tun"));
}

bool startsWithAny(const QString& name, std::initializer_list<const char*> prefixes) {
  for (const char* prefix : prefixes)
    if (name.startsWith(QLatin1String(prefix))) return true;
  return false;
}

}  // namespace

NetworkKind::Value NetworkKind::classify(const std::optional<std::vector<NetworkInterfaceInfo>>& interfaces) {
  if (!interfaces) return other;
  bool any = false;
  bool anyCellular = false;
  for (const NetworkInterfaceInfo& info : *interfaces) {
    if (!info.up || !info.hasAddress || info.loopback || isTunnel(info)) continue;
    any = true;
    const QString name = info.name.toLower();
    // Wi-Fi wins at once, whatever else is listed. Cellular is only noted, since a later interface
    // may still be Wi-Fi: rmnet0 followed by wlan0 gives wifi, rmnet0 with eth0 gives cellular.
    if (info.wifi || startsWithAny(name, {"wlan", "wifi"})) return wifi;
    anyCellular |=
        name.contains(QStringLiteral("rmnet")) || startsWithAny(name, {"ccmni", "pdp", "seth", "wwan"});
  }
  if (!any) return none;
  return anyCellular ? cellular : other;
}

QCoro::Task<NetworkKind::Value> NetworkKind::current() {
  std::shared_ptr<NetworkInterfaceSource> source = installedSource();
  if (!source) source = installedSource() = std::make_shared<QtNetworkInterfaceSource>();
  try {
    co_return classify(source->list());
  } catch (...) {
    // A listing that throws counts like an absent one, so callers get a kind instead of the
    // exception.
    co_return other;
  }
}

QString NetworkKind::name(Value kind) {
  switch (kind) {
    case wifi:
      return QStringLiteral("wifi");
    case cellular:
      return QStringLiteral("cellular");
    case other:
      return QStringLiteral("other");
    case none:
      return QStringLiteral("none");
  }
  return QStringLiteral("other");
}

void NetworkKind::setSourceForTesting(std::shared_ptr<NetworkInterfaceSource> source) {
  installedSource() = std::move(source);
}

void NetworkKind::resetForTesting() {
  installedSource().reset();
}

}  // namespace zelmor

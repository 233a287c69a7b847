/*
 * Translates transports to their shown label and stored name, and finds a transport by comparing
 * with those same stored names, so writing and reading cannot disagree.
 */
#include "core/vpn/transport.h"

namespace zelmor {

QString transportLabel(Transport transport) {
  switch (transport) {
    case Transport::vless:
      return QStringLiteral("Stealth");
    case Transport::hysteria2:
      return QStringLiteral("Turbo");
    case Transport::awg:
      return QStringLiteral("Ghost");
  }
  return {};
}

QString transportName(Transport transport) {
  switch (transport) {
    case Transport::vless:
      return QStringLiteral("vless");
    case Transport::hysteria2:
      return QStringLiteral("hysteria2");
    case Transport::awg:
      return QStringLiteral("awg");
  }
  return {};
}

std::optional<Transport> transportNamed(const QString& name) {
  // A new transport has to be added here too, or its stored name would not be read back.
  for (const Transport transport : {Transport::vless, Transport::hysteria2, Transport::awg})
    if (transportName(transport) == name) return transport;
  return std::nullopt;
}

}  // namespace zelmor

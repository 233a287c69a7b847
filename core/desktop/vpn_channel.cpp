/*
 * Forwards the tunnel operations to the pipe client and keeps no state of its own; the two native
 * calls go to the method channel instead.
 */
#include "core/desktop/vpn_channel.h"

#include <QVariantMap>

#include "core/desktop/tunnel_service_client.h"

namespace zelmor {

// Not a coroutine: the client takes its own copy of the text, so the reference need only last
// until this returns.
QCoro::Task<TunnelServiceClient::Started> VpnChannel::start(const QString& config) {
  return TunnelServiceClient::start(config);
}

QCoro::Task<TunnelServiceClient::Started> VpnChannel::startAwg(const QStringList& addresses, int mtu,
                                                               const QString& uapi) {
  return TunnelServiceClient::startAwg(addresses, mtu, uapi);
}

QCoro::Task<> VpnChannel::stop() {
  return TunnelServiceClient::stop();
}

QCoro::Task<std::pair<qint64, qint64>> VpnChannel::traffic() {
  return TunnelServiceClient::traffic();
}

TunnelStatusStream& VpnChannel::status() {
  return TunnelServiceClient::status();
}

// Changes nothing: it sends a "version" request, which waits its turn behind the calls already
// queued.
QCoro::Task<bool> VpnChannel::prepare() {
  return TunnelServiceClient::isAvailable();
}

QCoro::Task<bool> VpnChannel::isPrepared() {
  return TunnelServiceClient::isAvailable();
}

QCoro::Task<MethodResult> VpnChannel::share(QString text) {
  co_return MethodChannel::vpn().invoke(QStringLiteral("share"), QVariantMap{{QStringLiteral("text"), text}});
}

QCoro::Task<MethodResult> VpnChannel::openVpnSettings() {
  co_return MethodChannel::vpn().invoke(QStringLiteral("openVpnSettings"));
}

}  // namespace zelmor

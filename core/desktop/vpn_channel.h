#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <utility>

#include "core/desktop/tunnel_service_client.h"
#include "core/desktop/tunnel_status_stream.h"
#include "core/platform/method_channel.h"

namespace zelmor {

// The facade through which the connection controller drives the tunnel: the pipe client's
// operations, and two calls to native code on the method channel "zelmor/vpn".
class VpnChannel {
public:
  // Each tells the number of its queued call and the service's kill-switch note.
  static QCoro::Task<TunnelServiceClient::Started> start(const QString& config);
  static QCoro::Task<TunnelServiceClient::Started> startAwg(const QStringList& addresses, int mtu,
                                                            const QString& uapi);
  static QCoro::Task<> stop();
  static QCoro::Task<std::pair<qint64, qint64>> traffic();
  static TunnelStatusStream& status();
  // Both true when the tunnel service answers.
  static QCoro::Task<bool> prepare();
  static QCoro::Task<bool> isPrepared();
  // Native calls; nothing native answers them here, and the outcome says so.
  static QCoro::Task<MethodResult> share(QString text);
  static QCoro::Task<MethodResult> openVpnSettings();
};

}  // namespace zelmor

#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <optional>
#include <vector>

#include "core/device/awg_keys.h"
#include "core/servers/server.h"

namespace zelmor {

// The device's AmneziaWG identity: an X25519 key pair made here, whose public key is registered
// with the configuration API ("device/awg"), and the issued credentials kept in the secure store.
// Once issued they last for good. A key is written to "device.awg.pending" before it is ever
// offered, so a failed registration reuses it. Event-loop thread only.
class AwgIdentity {
public:
  // Start-up loader: the stored credentials, and whether the secure store is unavailable.
  static QCoro::Task<> load();

  // The credentials: held ones at once; otherwise, when the remote flag "awg" is on, some server
  // offers AmneziaWG, the device is registered and the store is available, a registration shared
  // by every caller meanwhile. None when any of that fails.
  static QCoro::Task<std::optional<AwgKeys>> registerIfNeeded(std::vector<ServerPtr> servers);

  static std::optional<AwgKeys> keys();

  // The 32-byte public key of an X25519 private key; none for a key that is not 32 bytes.
  static std::optional<QByteArray> publicKeyOf(const QByteArray& privateKey);
  // A new X25519 private key (32 bytes); none when the system has no random source.
  static std::optional<QByteArray> generatePrivateKey();

  // No keys, no store failure noted, no registration in flight.
  static void resetForTesting();

private:
  static QCoro::Task<std::optional<AwgKeys>> _registration();
  // A new key, written to "device.awg.pending" before it is returned; none when that write fails.
  static QCoro::Task<std::optional<QByteArray>> _newPrivateKey();
  static QCoro::Task<std::optional<AwgKeys>> _register(QByteArray privateKey, int retries);
};

}  // namespace zelmor

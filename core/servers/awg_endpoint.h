#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "core/servers/parsed.h"

namespace zelmor {

// A server's AmneziaWG endpoint, and the engine configuration text built from it.
struct AwgEndpoint {
  int port = 0;
  QString publicKey;                 // the server's key: standard Base64 of 32 bytes
  std::optional<QString> keepalive;  // seconds, or a range such as "25-35"
  std::optional<int> mtu;
  // Extra device keys for the engine, as value texts, in the order received.
  std::vector<std::pair<QString, QString>> uapi;

  // A format error "uapi <key>" for an extra that is not a plain device key of the engine (see
  // `isExtraKey`) or whose value cannot be written on one line; "port", "publicKey" required.
  static Parsed<AwgEndpoint> fromJson(const nlohmann::ordered_json& object);

  // The engine's device keys that a server may supply. The app writes "private_key" and
  // "replace_peers" itself, "listen_port" and "fwmark" belong to the local machine, and every
  // peer key would let a server list reshape the peer the app builds.
  static bool isExtraKey(const QString& key);

  // The engine configuration for this endpoint reached at `host`: none when a key does not
  // decode to exactly 32 bytes or `host` cannot be written on the endpoint line. The text holds
  // the device's secrets: it goes to the tunnel service only and is never logged.
  std::optional<QString> uapiText(const QString& host, const QString& presharedKey,
                                  const QByteArray& privateKey) const;
};

}  // namespace zelmor

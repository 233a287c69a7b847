#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/servers/parsed.h"

namespace zelmor {

// A server's VLESS-with-REALITY endpoint. `stream` and `mux` are kept as they came, for the
// proxy-engine document.
struct VlessEndpoint {
  int port = 0;
  QString uuid;
  std::optional<QString> flow;
  QString sni;
  QString publicKey;  // the REALITY public key
  std::optional<QString> shortId;
  std::optional<QString> fingerprint;
  std::optional<nlohmann::ordered_json> stream;
  std::optional<nlohmann::ordered_json> mux;

  // "port" (number), "uuid", "sni" and "publicKey" (texts) are required; the optional members are
  // taken when they have their type.
  static Parsed<VlessEndpoint> fromJson(const nlohmann::ordered_json& object);
};

}  // namespace zelmor

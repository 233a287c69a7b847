/*
 * Builds an endpoint from one JSON object, reporting bad input through `Parsed` with a short text
 * naming the member. The required members are checked before anything is copied into the endpoint,
 * so a failure carries no half-filled value.
 */
#include "core/servers/vless_endpoint.h"

#include "core/servers/json_fields.h"

namespace zelmor {

Parsed<VlessEndpoint> VlessEndpoint::fromJson(const nlohmann::ordered_json& object) {
  namespace f = json_fields;
  if (!object.is_object()) return Parsed<VlessEndpoint>::failure(QStringLiteral("vless: not an object"));
  VlessEndpoint endpoint;
  const std::optional<int> port = f::integer(object, "port");
  const std::optional<QString> uuid = f::text(object, "uuid");
  const std::optional<QString> sni = f::text(object, "sni");
  const std::optional<QString> publicKey = f::text(object, "publicKey");
  // The checks run in a fixed order, so when several members are missing the failure names the
  // first: without "uuid" and "sni" it says "vless uuid".
  if (!port) return Parsed<VlessEndpoint>::failure(QStringLiteral("vless port"));
  if (!uuid) return Parsed<VlessEndpoint>::failure(QStringLiteral("vless uuid"));
  if (!sni) return Parsed<VlessEndpoint>::failure(QStringLiteral("vless sni"));
  if (!publicKey) return Parsed<VlessEndpoint>::failure(QStringLiteral("vless publicKey"));
  endpoint.port = *port;
  endpoint.uuid = *uuid;
  endpoint.sni = *sni;
  endpoint.publicKey = *publicKey;
  // From here on an absent member is no failure; its field just stays empty.
  endpoint.flow = f::text(object, "flow");
  endpoint.shortId = f::text(object, "shortId");
  endpoint.fingerprint = f::text(object, "fingerprint");
  endpoint.stream = f::object(object, "stream");
  endpoint.mux = f::object(object, "mux");
  return Parsed<VlessEndpoint>::ok(std::move(endpoint));
}

}  // namespace zelmor

/*
 * Reads a server's Hysteria 2 JSON into an endpoint, or gives the name of the required member that
 * could not be read.
 */
#include "core/servers/hysteria_endpoint.h"

#include "core/servers/json_fields.h"

namespace zelmor {

Parsed<HysteriaEndpoint> HysteriaEndpoint::fromJson(const nlohmann::ordered_json& object) {
  namespace f = json_fields;
  if (!object.is_object())
    return Parsed<HysteriaEndpoint>::failure(QStringLiteral("hysteria2: not an object"));
  const std::optional<int> port = f::integer(object, "port");
  const std::optional<QString> password = f::text(object, "password");
  // When both are missing, the port is the one reported. Neither error contains the value
  // received.
  if (!port) return Parsed<HysteriaEndpoint>::failure(QStringLiteral("hysteria2 port"));
  if (!password) return Parsed<HysteriaEndpoint>::failure(QStringLiteral("hysteria2 password"));
  HysteriaEndpoint endpoint;
  endpoint.port = *port;
  endpoint.password = *password;
  // An optional member of another type is treated as absent and does not refuse the endpoint.
  endpoint.sni = f::text(object, "sni");
  endpoint.obfs = f::text(object, "obfs");
  endpoint.pinSHA256 = f::text(object, "pinSHA256");
  return Parsed<HysteriaEndpoint>::ok(std::move(endpoint));
}

}  // namespace zelmor

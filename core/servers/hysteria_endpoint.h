#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/servers/parsed.h"

namespace zelmor {

// A server's Hysteria 2 endpoint.
struct HysteriaEndpoint {
  int port = 0;
  QString password;
  std::optional<QString> sni;
  std::optional<QString> obfs;
  std::optional<QString> pinSHA256;

  // "port" (number) and "password" (text) are required; the optional texts are taken when they
  // are texts.
  static Parsed<HysteriaEndpoint> fromJson(const nlohmann::ordered_json& object);
};

}  // namespace zelmor

#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/servers/parsed.h"

namespace zelmor {

// What the configuration API saw of the device's connection (its "connection" answer).
struct ConnectionInfo {
  QString ip;
  std::optional<QString> city;
  std::optional<QString> country;  // the country's name
  std::optional<QString> countryCode;
  std::optional<QString> isp;
  std::optional<double> latitude;
  std::optional<double> longitude;

  // "ip" must be a text; the other members, when present, texts and numbers. Anything else is an
  // error that reaches the caller.
  static Parsed<ConnectionInfo> fromJson(const nlohmann::ordered_json& object);

  // The flag emoji of a two-character country code, else the empty text.
  QString flag() const;
  // City and country, the non-empty ones joined by ", "; none when neither is given.
  std::optional<QString> place() const;
};

}  // namespace zelmor

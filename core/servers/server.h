#pragma once

#include <QString>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/servers/awg_endpoint.h"
#include "core/servers/hysteria_endpoint.h"
#include "core/servers/vless_endpoint.h"

namespace zelmor {

// One VPN server of the server list. Immutable once parsed and shared read-only
// (`std::shared_ptr<const Server>`), since the catalogue replaces its list while runs hold
// servers.
struct Server {
  QString hostname;
  QString country;   // an ISO code or an English country name
  QString location;  // the city in English; also the key of choices, favourites and recents
  std::optional<VlessEndpoint> vless;
  std::optional<HysteriaEndpoint> hysteria2;
  std::optional<AwgEndpoint> awg;
  bool hidden = false;
  std::optional<int> load;      // 0 to 100
  std::optional<QString> flag;  // the path of the flag image
  std::optional<std::map<QString, QString>> locationNames;

  // Null when "hostname", "country" or "location" is not a text. Each optional member is read on
  // its own: a fault in one leaves just that field empty and the server stands.
  static std::shared_ptr<const Server> fromJson(const nlohmann::ordered_json& object);

  // A two-letter country code for an ISO code or a known English country name; empty otherwise.
  static QString codeOf(const QString& text);
  QString countryCode() const;
  // The city as the user reads it: the localised place text, else the server's own name for the
  // loaded language, else `location`.
  QString cityName() const;
};

using ServerPtr = std::shared_ptr<const Server>;

}  // namespace zelmor

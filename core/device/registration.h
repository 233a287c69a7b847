#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelmor {

// The configuration API's answer to the device's registration: the device id that signed calls
// name, and the secret that signs them. The secret is a run-time secret: it lives in the secure
// store and in memory only, and leaves the app only as a signature.
struct Registration {
  QString deviceId;
  QString secret;

  // Accepts an object with the texts "deviceId" and "secret" and, optionally, "credentials": an
  // object with optional "vless" ({"uuid": text}) and "hysteria2" ({"password": text}), every
  // member present with its type. Null, with the reason in `error` (which names no value).
  static std::optional<Registration> fromJson(const nlohmann::ordered_json& object, QString* error = nullptr);
};

}  // namespace zelmor

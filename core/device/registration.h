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
  // member present with its type. The device id goes into a header of every signed call, so it
  // must be a plain token (`isPlainToken`). Null, with the reason in `error` (which names no value).
  static std::optional<Registration> fromJson(const nlohmann::ordered_json& object, QString* error = nullptr);
  // 1 to 128 ASCII letters, digits, "-" and "_".
  static bool isPlainToken(const QString& text);
};

}  // namespace zelmor

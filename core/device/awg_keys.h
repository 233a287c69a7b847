#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelmor {

// The device's AmneziaWG credentials. The private and preshared keys are run-time secrets: they
// live in the secure store ("device.awg") and in memory, and leave the app only inside the
// configuration text handed to the tunnel service.
struct AwgKeys {
  QByteArray privateKey;  // the device's 32-byte X25519 private key
  QString presharedKey;   // Base64 of 32 bytes, as issued
  QString address;        // the tunnel address, as issued

  // The stored form: "privateKey" (text holding valid standard Base64), "presharedKey" and
  // "address" (texts); none otherwise.
  static std::optional<AwgKeys> fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
};

}  // namespace zelmor

/*
 * Keeps a device id for each install id and a secret for each device id, and checks request
 * signatures against them. The overload taking a request picks out the calls that are checked and
 * passes their headers to the other one, which recomputes the signature with sign() and compares.
 * One mutex guards both maps.
 */
#include "tools/devworld/device_registry.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <stdexcept>

namespace zelmor::devworld {

std::string DeviceRegistry::add(const std::string& installId, const std::string& freshId,
                                const std::string& secret) {
  std::lock_guard lock(_mutex);
  // try_emplace leaves an existing entry alone, so a repeated install id yields its first device
  // id and freshId goes unused.
  const std::string deviceId = _deviceOfInstall.try_emplace(installId, freshId).first->second;
  _secretOfDevice[deviceId] = secret;  // the previous secret signs no more
  return deviceId;
}

std::optional<std::string> DeviceRegistry::refusal(const std::string& method, const std::string& path,
                                                   const std::string& deviceId, const std::string& timestamp,
                                                   const std::string& signature) const {
  if (deviceId.empty() && timestamp.empty() && signature.empty()) return std::nullopt;
  if (deviceId.empty() || timestamp.empty() || signature.empty()) return "incomplete signature";
  if (!std::all_of(timestamp.begin(), timestamp.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "bad timestamp";
  std::string secret;
  {
    std::lock_guard lock(_mutex);
    const auto it = _secretOfDevice.find(deviceId);
    if (it == _secretOfDevice.end()) return "unknown device";
    // The secret is copied so that the HMAC is computed after the lock is released.
    secret = it->second;
  }
  // The parts are joined without separators, for example "POST/report1700000000"; a signing client
  // must build the same text.
  const std::string expected = sign(secret, method + path + timestamp);
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
    return "bad signature";
  return std::nullopt;
}

std::optional<std::string> DeviceRegistry::refusal(const httplib::Request& request) const {
  const bool isSigned =
      (request.method == "GET" && request.path == "/app/config") ||
      (request.method == "POST" && (request.path == "/device/awg" || request.path == "/report"));
  // Other calls pass even when they carry signature headers.
  if (!isSigned) return std::nullopt;
  return refusal(request.method, request.path, request.get_header_value("X-Device-Id"),
                 request.get_header_value("X-Timestamp"), request.get_header_value("X-Device-Sig"));
}

std::string DeviceRegistry::sign(const std::string& secret, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size))
    throw std::runtime_error("HMAC failed");
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // SHA-256 gives 32 bytes, so the text has 64 digits; a byte 0x3a becomes "3a".
  for (unsigned int i = 0; i < size; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 0x0f];
  }
  return text;
}

}  // namespace zelmor::devworld

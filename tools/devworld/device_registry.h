#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
struct Request;
}

namespace zelmor::devworld {

// The registered devices of the demo world and the check of signed requests. A device signs a
// request with "X-Device-Id", "X-Timestamp" (Unix seconds) and "X-Device-Sig": HMAC-SHA-256 keyed
// with its secret over method, path (with its leading "/") and timestamp, in lower-case hex.
// Any thread.
class DeviceRegistry {
public:
  // Registers the install id with a new secret: its device id stays the one it was first given
  // (`freshId` for a new install id). The device id in use.
  std::string add(const std::string& installId, const std::string& freshId, const std::string& secret);

  // Why the signature of a request is refused, or none when it carries none of the three headers
  // or a valid one. Empty header values count as absent.
  std::optional<std::string> refusal(const std::string& method, const std::string& path,
                                     const std::string& deviceId, const std::string& timestamp,
                                     const std::string& signature) const;

  // The same for a request of the API's signed calls (GET "/app/config", POST "/device/awg",
  // POST "/report"); none for any other request.
  std::optional<std::string> refusal(const httplib::Request& request) const;

  static std::string sign(const std::string& secret, const std::string& message);

private:
  mutable std::mutex _mutex;
  std::map<std::string, std::string> _deviceOfInstall;
  std::map<std::string, std::string> _secretOfDevice;
};

}  // namespace zelmor::devworld

#include "core/device/registration.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

// The member `key` of `object`, when present.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An optional member that, when present, is an object whose optional member `field` is a text.
bool optionalCredential(const Json& credentials, const char* key, const char* field) {
  const Json* credential = member(credentials, key);
  if (!credential) return true;
  if (!credential->is_object()) return false;
  const Json* value = member(*credential, field);
  return !value || value->is_string();
}

}  // namespace

std::optional<Registration> Registration::fromJson(const Json& object, QString* error) {
  const auto fail = [error](const char* reason) -> std::optional<Registration> {
    if (error) *error = QString::fromLatin1(reason);
    return std::nullopt;
  };
  if (!object.is_object()) return fail("not an object");
  const Json* deviceId = member(object, "deviceId");
  if (!deviceId || !deviceId->is_string()) return fail("\"deviceId\" is not a text");
  const Json* secret = member(object, "secret");
  if (!secret || !secret->is_string()) return fail("\"secret\" is not a text");
  if (const Json* credentials = member(object, "credentials")) {
    if (!credentials->is_object()) return fail("\"credentials\" is not an object");
    if (!optionalCredential(*credentials, "vless", "uuid")) return fail("\"credentials.vless\" is malformed");
    if (!optionalCredential(*credentials, "hysteria2", "password"))
      return fail("\"credentials.hysteria2\" is malformed");
  }
  return Registration{QString::fromStdString(deviceId->get<std::string>()),
                      QString::fromStdString(secret->get<std::string>())};
}

}  // namespace zelmor

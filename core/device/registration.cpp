/*
 * Checks a registration answer and keeps its device id and secret. Checks run in a fixed order and
 * stop at the first failure, whose reason goes to the caller if asked for. The optional
 * credentials are checked for shape only and then dropped.
 */
#include "core/device/registration.h"

#include <algorithm>

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

// The member `key` of `object`, when present.
const Json* member(const Json& object, const char* key) {
  // The pointer refers into `object`, so it is valid only while that object lives unchanged.
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An optional member that, when present, is an object whose optional member `field` is a text.
bool optionalCredential(const Json& credentials, const char* key, const char* field) {
  // Under "vless", for example, {} passes, while {"uuid": 5} and a null in place of the object
  // fail, as a null member still counts as present.
  const Json* credential = member(credentials, key);
  if (!credential) return true;
  if (!credential->is_object()) return false;
  const Json* value = member(*credential, field);
  return !value || value->is_string();
}

}  // namespace

std::optional<Registration> Registration::fromJson(const Json& object, QString* error) {
  // Writes the reason only when the caller passed `error`; on success `error` is left untouched.
  const auto fail = [error](const char* reason) -> std::optional<Registration> {
    if (error) *error = QString::fromLatin1(reason);
    return std::nullopt;
  };
  if (!object.is_object()) return fail("not an object");
  const Json* deviceId = member(object, "deviceId");
  if (!deviceId || !deviceId->is_string()) return fail("\"deviceId\" is not a text");
  const QString id = QString::fromStdString(deviceId->get<std::string>());
  // Tested before the secret is looked at, so an answer with both at fault reports the device id.
  if (!isPlainToken(id)) return fail("\"deviceId\" is not a plain token");
  const Json* secret = member(object, "secret");
  if (!secret || !secret->is_string()) return fail("\"secret\" is not a text");
  if (const Json* credentials = member(object, "credentials")) {
    if (!credentials->is_object()) return fail("\"credentials\" is not an object");
    if (!optionalCredential(*credentials, "vless", "uuid")) return fail("\"credentials.vless\" is malformed");
    if (!optionalCredential(*credentials, "hysteria2", "password"))
      return fail("\"credentials.hysteria2\" is malformed");
  }
  return Registration{id, QString::fromStdString(secret->get<std::string>())};
}

bool Registration::isPlainToken(const QString& text) {
  // A text of 128 characters passes and one of 129 does not.
  if (text.isEmpty() || text.size() > 128) return false;
  // Compares ASCII ranges rather than asking Unicode for letters, so "é" is refused, as are
  // spaces, dots and line breaks.
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
  });
}

}  // namespace zelmor

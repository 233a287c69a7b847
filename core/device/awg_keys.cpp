/*
 * Converts the credentials to and from the JSON object kept in the secure store, with the private
 * key as Base64 and the other two members as plain text.
 */
#include "core/device/awg_keys.h"

#include "core/servers/strict_base64.h"

namespace zelmor {

namespace {

// A missing member and one of another type both give none; an empty text is accepted.
std::optional<QString> textOf(const nlohmann::ordered_json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get_ref<const std::string&>());
}

}  // namespace

// All three texts must be present before the private key is decoded, so a partial object never
// yields partial credentials. The preshared key stays as text and is not decoded here.
std::optional<AwgKeys> AwgKeys::fromJson(const nlohmann::ordered_json& object) {
  if (!object.is_object()) return std::nullopt;
  const std::optional<QString> privateKey = textOf(object, "privateKey");
  const std::optional<QString> presharedKey = textOf(object, "presharedKey");
  const std::optional<QString> address = textOf(object, "address");
  if (!privateKey || !presharedKey || !address) return std::nullopt;
  std::optional<QByteArray> bytes = strictBase64(*privateKey);
  if (!bytes) return std::nullopt;
  return AwgKeys{std::move(*bytes), *presharedKey, *address};
}

nlohmann::ordered_json AwgKeys::toJson() const {
  return {{"privateKey", privateKey.toBase64().toStdString()},
          {"presharedKey", presharedKey.toStdString()},
          {"address", address.toStdString()}};
}

}  // namespace zelmor

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

// Readers for split tunnelling's stored settings and preset asset, where any value of the wrong
// type ends the reading: each throws `strict_json::Error` naming the member. An absent member and a
// null one read alike.
namespace zelmor::strict_json {

using Json = nlohmann::ordered_json;

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A JSON text of at most `maxBytes` bytes, nested at most `maxJsonDepth` (64) levels deep.
Json parse(const QByteArray& bytes, qsizetype maxBytes);

// The member, or null when it is absent or null; throws when `object` is not an object.
const Json* member(const Json& object, const char* key);
QString text(const Json& object, const char* key);  // required
std::optional<QString> optionalText(const Json& object, const char* key);
bool boolean(const Json& object, const char* key, bool fallback);
// An array member, or null when absent; throws for another type.
const Json* array(const Json& object, const char* key);
// A required array member.
const Json& requiredArray(const Json& object, const char* key);
// An array of texts; absent gives an empty list.
QStringList texts(const Json& object, const char* key);

}  // namespace zelmor::strict_json

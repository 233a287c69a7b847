/*
 * Parses size-bounded and depth-bounded JSON and reads typed members out of the resulting tree.
 * The typed readers all reach the object through `member`, directly or by way of `array`, and then
 * choose between a default and an error. Pointers and references handed back point into the
 * caller's tree, so that tree has to outlive them.
 */
#include "core/split/strict_json.h"

#include <string>

#include "core/platform/bounded_json.h"

namespace zelmor::strict_json {

namespace {

[[noreturn]] void fail(const char* key, const char* what) {
  throw Error(std::string(key) + ": " + what);
}

QString fromUtf8(const Json& value) {
  // `get_ref` throws the library's own exception on a non-string, so callers test `is_string`
  // first. Passing the length keeps a text with an embedded NUL whole.
  const std::string& text = value.get_ref<const std::string&>();
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

Json parse(const QByteArray& bytes, qsizetype maxBytes) {
  if (bytes.size() > maxBytes) throw Error("larger than " + std::to_string(maxBytes) + " bytes");
  // The app's one bound, reported as this reader's error.
  const Json::parser_callback_t depthGuard = [](int depth, Json::parse_event_t event, Json&) {
    // Throwing abandons the parse at once, whereas returning false would merely drop the value.
    // `Error` is no `Json::exception`, so it passes the catch below unchanged.
    if (opensPastJsonBound(depth, event))
      throw Error("nested deeper than " + std::to_string(maxJsonDepth) + " levels");
    return true;
  };
  try {
    return Json::parse(bytes.cbegin(), bytes.cend(), depthGuard);
  } catch (const Json::exception& error) {
    throw Error(error.what());
  }
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) throw Error(std::string("not an object where ") + key + " belongs");
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

QString text(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) fail(key, "missing");
  if (!value->is_string()) fail(key, "not a text");
  return fromUtf8(*value);
}

std::optional<QString> optionalText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(key, "not a text");
  return fromUtf8(*value);
}

// The fallback covers only an absent or null member: the text "true" throws rather than being
// converted.
bool boolean(const Json& object, const char* key, bool fallback) {
  const Json* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) fail(key, "not a truth value");
  return value->get<bool>();
}

const Json* array(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value != nullptr && !value->is_array()) fail(key, "not a list");
  return value;
}

const Json& requiredArray(const Json& object, const char* key) {
  const Json* value = array(object, key);
  if (value == nullptr) fail(key, "missing");
  return *value;
}

QStringList texts(const Json& object, const char* key) {
  QStringList list;
  const Json* values = array(object, key);
  if (values == nullptr) return list;
  for (const Json& value : *values) {
    // A null element is rejected here, unlike a null member, and one bad element costs the whole
    // list.
    if (!value.is_string()) fail(key, "holds a value that is not a text");
    list << fromUtf8(value);
  }
  return list;
}

}  // namespace zelmor::strict_json

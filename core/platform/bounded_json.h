#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace zelmor {

// How deep JSON from outside (API answers, copies of them stored earlier) may nest. Parsing is
// iterative, but printing and copying a value recurse once per level, so a deeper value is refused
// before anything else touches it.
inline constexpr int maxJsonDepth = 64;

// `text` parsed as JSON, or a discarded value when it is not JSON or nests deeper than
// `maxJsonDepth` (a value that is not an array or object has depth 0, `[]` depth 1).
nlohmann::ordered_json parseBoundedJson(std::string_view text);
nlohmann::ordered_json parseBoundedJson(const QByteArray& bytes);
nlohmann::ordered_json parseBoundedJson(const QString& text);

}  // namespace zelmor

#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace zelmor {

// How deep JSON from outside (API answers, pipe answers, files and copies of answers stored
// earlier) may nest. Parsing is iterative, but printing and copying a value recurse once per
// level, so a deeper value is refused before anything else touches it.
inline constexpr int maxJsonDepth = 64;

// `text` parsed as JSON, or a discarded value when it is not JSON or nests deeper than
// `maxJsonDepth` (a value that is not an array or object has depth 0, `[]` depth 1). `Json` is
// `nlohmann::ordered_json` (member order kept) or `nlohmann::json` (sorted members).
template <typename Json = nlohmann::ordered_json>
Json parseBoundedJson(std::string_view text);
template <typename Json = nlohmann::ordered_json>
Json parseBoundedJson(const QByteArray& bytes);
template <typename Json = nlohmann::ordered_json>
Json parseBoundedJson(const QString& text);

// Whether a parser callback's `event` at `depth` opens an array or object past `maxJsonDepth`:
// the check of every bounded parse, for a parser that reports the refusal its own way.
bool opensPastJsonBound(int depth, nlohmann::json::parse_event_t event);

}  // namespace zelmor

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/common/result.h"

// The JSON conventions of the pipe, in both directions.
//   Reading: invalid UTF-8 inside a text (and an unpaired surrogate escape) is taken as U+FFFD,
//   a repeated member's last value wins.
//   Writing: compact, keys in ascending byte order at every level, "<", ">", "&", U+2028 and
//   U+2029 written as \u escapes, invalid UTF-8 written as U+FFFD.
namespace brenvik {

// Valid UTF-8: every byte that starts no valid character becomes U+FFFD.
std::string repairUtf8(std::string_view text);

// JSON text whose strings hold only valid UTF-8 and paired surrogate escapes; bytes outside
// strings are left alone (they stay a syntax error).
std::string repairJsonText(std::string_view text);

// Arrays and objects may lie at most this many levels inside each other in anything read from outside,
// so that no walk over a value (copy, compare, write, the service's own checks) can run out of stack.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether the text opens more than `limit` arrays and objects inside each other. Texts are skipped;
// the text need not be valid JSON.
bool nestedDeeperThan(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Parses one JSON value with the reading conventions. The error text is the parser's, or "nested
// deeper than 64 levels"; a number that a double cannot hold (1e400) is an error, not a crash.
Result<nlohmann::json> parseJson(std::string_view text);

// Writes a value with the writing conventions.
std::string encodeJson(const nlohmann::json& value);

// One request line of the pipe. Every member is optional; unset fields keep these defaults.
struct PipeRequest {
  std::int64_t id = 0;
  std::string method;
  std::optional<std::string> config;  // the raw JSON text of "config" as received
  std::optional<std::string> split;   // accepted, never read
  std::string uapi;
  std::vector<std::string> addresses;
  std::int64_t mtu = 0;
  std::vector<std::string> dns;
  std::optional<bool> on;  // accepted, never read
  std::optional<bool> killSwitch;
  std::optional<bool> lan;
  std::string note;
};

// A member name with its letter case folded as the readers of JSON documents fold it: ASCII letters,
// and the two characters outside ASCII that fold onto ASCII letters (KELVIN SIGN onto k, LATIN SMALL
// LETTER LONG S onto s).
std::string foldMemberName(std::string_view name);

// Decodes a request line (without its "\n"). A member name matches a field exactly or else without
// regard to letter case; each member, in document order, sets the field it matches; other names are
// ignored. Wrong types (a text or a fraction for "id", a number for "method"), bad syntax, a number
// that a double cannot hold (anywhere in the line, raw members included), nesting deeper than 64
// levels, an empty line and anything but an object or null fail the whole line.
Result<PipeRequest> decodeRequest(std::string_view line);

}  // namespace brenvik

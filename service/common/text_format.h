#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

// The service's own text forms on top of {fmt}: quoted text, lists, widths counted in characters,
// hexadecimal LUIDs, byte sizes and time stamps.
namespace brenvik {

// Double-quoted text with backslash escapes (the %q form): printable characters stay, quotes and
// backslashes are escaped, control and invisible characters become \n, \t, \xNN, \uNNNN and the
// like, and each byte that is not valid UTF-8 becomes \xNN.
std::string quote(std::string_view text);

// The %v form of a list: the items' default texts separated by single spaces inside brackets.
template <typename Range>
std::string listText(const Range& items) {
  std::string text = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) text += ' ';
    first = false;
    text += fmt::format("{}", item);
  }
  text += ']';
  return text;
}

// Joins the items' default texts with a separator.
template <typename Range>
std::string joinText(const Range& items, std::string_view separator) {
  std::string text;
  bool first = true;
  for (const auto& item : items) {
    if (!first) text += separator;
    first = false;
    text += fmt::format("{}", item);
  }
  return text;
}

// ASCII letters in lower case; every other byte (those of UTF-8 sequences too) stays as it is, in
// whatever locale the process runs.
char asciiLower(char c);
std::string asciiLower(std::string_view text);

// Minimum widths counted in characters (code points): "%5s" pads on the left, "%-5s" on the right.
std::string padLeft(std::string_view text, std::size_t width);
std::string padRight(std::string_view text, std::size_t width);

// Lower-case hexadecimal without prefix (the %x form, used for LUIDs).
std::string hexText(std::uint64_t value);

// A decimal fraction with the given number of digits after the point (%.1f, %.2f).
std::string fixedText(double value, int digits);

// A byte count as a short text: "512 B", "1.5 KB", "3.0 MB", "1.25 GB".
std::string formatBytes(std::uint64_t bytes);

// Local time in RFC 3339 form to the second, with the zone offset or "Z" for UTC.
std::string rfc3339(std::chrono::system_clock::time_point when);

// Local time of a service log line: "2024-05-01 12:34:56.789".
std::string logTimestamp(std::chrono::system_clock::time_point when);

// Client text for a log line: control characters (C0, DEL, C1) and the Unicode line and paragraph
// separators become \n, \r, \t, \xNN or \uNNNN, so the text cannot start a line of its own.
// Everything else stays as it is.
std::string escapeControls(std::string_view text);

// The number of code points in UTF-8 text (a byte that starts no character counts as one).
std::size_t characterCount(std::string_view text);

}  // namespace brenvik

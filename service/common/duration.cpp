/*
 * Converts time spans to and from short texts and rounds them to coarser units, keeping no state.
 */
#include "service/common/duration.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace brenvik {

std::string durationText(std::chrono::seconds span) {
  long long total = span.count();
  std::string sign;
  if (total < 0) {
    sign = "-";
    total = -total;
  }
  // Once a larger unit is present the smaller ones stay even at zero: 3605 seconds give 1, 0 and
  // 5, so "1h0m5s".
  const long long hours = total / 3600, minutes = total % 3600 / 60, seconds = total % 60;
  if (hours > 0) return fmt::format("{}{}h{}m{}s", sign, hours, minutes, seconds);
  if (minutes > 0) return fmt::format("{}{}m{}s", sign, minutes, seconds);
  return fmt::format("{}{}s", sign, seconds);
}

std::chrono::seconds roundToSeconds(std::chrono::nanoseconds span) {
  const long long ns = span.count();
  // Division cuts towards zero, so the rest has the sign of the span: -2.5 s gives -2 and
  // -500'000'000, which rounds to -3.
  const long long whole = ns / 1'000'000'000, rest = ns % 1'000'000'000;
  if (rest >= 500'000'000) return std::chrono::seconds(whole + 1);
  if (rest <= -500'000'000) return std::chrono::seconds(whole - 1);
  return std::chrono::seconds(whole);
}

long long wholeMilliseconds(std::chrono::nanoseconds span) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text) {
  std::size_t unitAt = 0;
  while (unitAt < text.size() && ((text[unitAt] >= '0' && text[unitAt] <= '9') || text[unitAt] == '.'))
    ++unitAt;
  // A leading sign or space also ends here, so negative spans are refused.
  if (unitAt == 0) return std::nullopt;
  double number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + unitAt, number);
  // The scan above lets several dots through; for "1.2.3s" from_chars stops at the second dot and
  // the end check refuses it.
  if (ec != std::errc() || end != text.data() + unitAt) return std::nullopt;
  const std::string_view unit = text.substr(unitAt);
  double nanosPerUnit = 0;
  if (unit == "ns") {
    nanosPerUnit = 1;
  } else if (unit == "us") {
    nanosPerUnit = 1e3;
  } else if (unit == "ms") {
    nanosPerUnit = 1e6;
  } else if (unit == "s") {
    nanosPerUnit = 1e9;
  } else if (unit == "m") {
    nanosPerUnit = 60e9;
  } else if (unit == "h") {
    nanosPerUnit = 3600e9;
  } else {
    return std::nullopt;
  }
  const double nanos = number * nanosPerUnit;
  // Keeps the value within 64 bits for llround: "2500000h" is exactly 9e18 and passes, "2500001h"
  // does not.
  if (!std::isfinite(nanos) || nanos > 9e18) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<long long>(std::llround(nanos)));
}

}  // namespace brenvik

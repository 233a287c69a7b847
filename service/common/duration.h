#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

// A whole-second span as hours, minutes and seconds with unit letters, leading zero units left out:
// "0s", "12s", "4m0s", "1h2m3s" (negative spans get a leading "-").
std::string durationText(std::chrono::seconds span);

// Rounds to whole seconds, halves away from zero (so 0.4 s reads "0s" and 2.5 s reads "3s").
std::chrono::seconds roundToSeconds(std::chrono::nanoseconds span);

// Whole milliseconds of a span, cut towards zero (the "%d ms" of the log lines).
long long wholeMilliseconds(std::chrono::nanoseconds span);

// Reads a span written as a number and a unit ("250ms", "1.5s", "2m", "1h"; units ns, us, ms, s, m,
// h), as the timing overrides give it. Nothing for anything else.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text);

}  // namespace brenvik

#pragma once

#include <QString>
#include <cstdint>

namespace zelmor {

// A speed in bytes per second as a localised text: whole kilobytes below 1,000,000, else
// megabytes with one decimal (a "." in English, a "," in every other language).
QString formatRate(std::int64_t bytesPerSecond);

}  // namespace zelmor

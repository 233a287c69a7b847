#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brenvik {

// The kernel's version numbers as "Linux <major>.<minor>.<patch>".
std::string osVersion();

// The compiler that built the service and its version ("GCC 12.2.0"), for the diagnostics answer.
std::string toolchainText();

// The last `count` bytes of a file (all of it when it is shorter), or nothing when it cannot be
// opened or its size read. A link is not followed. The bytes may begin inside a character.
std::optional<std::string> readTail(const std::string& path, std::uint64_t count);

}  // namespace brenvik

#pragma once

#include <cstddef>
#include <string_view>

namespace brenvik {

// How writeAll hands bytes to the descriptor: write(2), or send(2) with MSG_NOSIGNAL for a socket,
// whose peer may have gone (the call then fails instead of raising SIGPIPE).
enum class WriteTo { descriptor, socket };

// Writes all of `bytes` to `fd`, again after EINTR and after each partial write, and returns how many
// went out. It stops short at the first failure, which errno names (EAGAIN: a non-blocking descriptor
// is full), and at a write that moves nothing (errno EIO). Async-signal-safe: it only writes, without
// allocation or locks, so the crash report uses it too.
std::size_t writeAll(int fd, std::string_view bytes, WriteTo to = WriteTo::descriptor) noexcept;

}  // namespace brenvik

/*
 * Stateless helpers that report the kernel release, the compiler and the end of a file.
 */
#include "service/diag.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fmt/format.h>

namespace brenvik {

std::string osVersion() {
  utsname name{};
  int major = 0, minor = 0, patch = 0;
  // Parsing stops at the first mismatch: "6.1-rc3" gives 6.1.0, and a failed uname leaves 0.0.0.
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
  return fmt::format("Linux {}.{}.{}", major, minor, patch);
}

std::string toolchainText() {
#if defined(__clang__)
  return fmt::format("Clang {}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return fmt::format("GCC {}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "unknown compiler";
#endif
}

std::optional<std::string> readTail(const std::string& path, std::uint64_t count) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // With 1000 bytes and a count of 300, reading starts at 700. A file of 200 bytes starts at 0,
  // since the unsigned subtraction would wrap.
  const std::uint64_t start = size > count ? size - count : 0;
  std::string text(size - start, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file shrank after fstat. Like a read error, it ends the loop, and the resize
    // below drops the unfilled rest.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(done);
  return text;
}

}  // namespace brenvik

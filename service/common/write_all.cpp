/*
 * Repeats write or send until the buffer is out or a call fails; a result below the given size
 * tells the caller to look at errno.
 */
#include "service/common/write_all.h"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace brenvik {

std::size_t writeAll(int fd, std::string_view bytes, WriteTo to) noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const char* rest = bytes.data() + done;
    const std::size_t left = bytes.size() - done;
    const ssize_t written =
        to == WriteTo::socket ? ::send(fd, rest, left, MSG_NOSIGNAL) : ::write(fd, rest, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A zero return sets no errno, so an older value would mislead the caller.
    if (written == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

}  // namespace brenvik

#include "core/desktop/pipe_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/desktop/pipe_failure.h"

namespace zelmor {

namespace {

std::string systemText(int error) {
  return std::strerror(error);
}

// A socket not yet handed to a `PipeSocket`; closed unless released.
class PendingFd {
public:
  explicit PendingFd(int fd) : _fd(fd) {}
  ~PendingFd() {
    if (_fd >= 0) ::close(_fd);
  }
  PendingFd(const PendingFd&) = delete;
  PendingFd& operator=(const PendingFd&) = delete;
  int get() const { return _fd; }
  int release() { return std::exchange(_fd, -1); }
  void reset(int fd) {
    if (_fd >= 0) ::close(_fd);
    _fd = fd;
  }

private:
  int _fd;
};

timeval asTimeval(std::chrono::milliseconds duration) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(duration.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
  return value;
}

// One connect; 0 on success, else the errno.
int connectOnce(int fd, const sockaddr_un& address) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

PipeSocket::Connection PipeSocket::connect(const std::string& path, std::chrono::milliseconds busyWait) {
  Connection result;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    result.detail = "socket path too long";
    return result;
  }
  std::memcpy(address.sun_path, path.data(), path.size());

  // First a try that never waits, so a missing service answers at once.
  PendingFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) {
    result.detail = systemText(errno);
    return result;
  }
  int error = connectOnce(fd.get(), address);
  if (error == EAGAIN) {
    // The listener's queue is full. A blocking connect with a send time-out waits for room, at
    // most that long, and fails with EAGAIN again when none came.
    PendingFd waiting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (waiting.get() < 0) {
      result.detail = systemText(errno);
      return result;
    }
    const timeval wait = asTimeval(busyWait);
    ::setsockopt(waiting.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    error = connectOnce(waiting.get(), address);
    const timeval none{};
    ::setsockopt(waiting.get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    fd.reset(waiting.release());
  }
  if (error != 0) {
    result.outcome = (error == EAGAIN || error == EWOULDBLOCK) ? Outcome::busy : Outcome::noServer;
    result.detail = systemText(error);
    return result;
  }

  // Who listens decides whether we talk: a process that took the path first must never see a
  // request (they carry tunnel keys).
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
    result.outcome = Outcome::foreignServer;
    result.serverUid = static_cast<uid_t>(-1);
    result.detail = "the server's identity cannot be read";
    return result;
  }
  if (peer.uid != 0 && peer.uid != ::geteuid()) {
    result.outcome = Outcome::foreignServer;
    result.serverUid = peer.uid;
    result.detail = "served by uid " + std::to_string(peer.uid);
    return result;
  }

  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    result.detail = systemText(errno);
    return result;
  }
  result.outcome = Outcome::connected;
  result.socket = std::shared_ptr<PipeSocket>(new PipeSocket(fd.release()));
  return result;
}

PipeSocket::~PipeSocket() {
  ::close(_fd);
}

std::string PipeSocket::exchange(std::string_view line) {
  std::size_t written = 0;
  while (written < line.size()) {
    // MSG_NOSIGNAL: a service gone away is a failed write, never a SIGPIPE.
    const ssize_t sent = ::send(_fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      throw PipeFailure("pipe write failed: " + systemText(errno));
    }
    written += static_cast<std::size_t>(sent);
  }

  std::string answer;
  std::vector<char> chunk(chunkSize);
  for (;;) {
    const ssize_t got = ::recv(_fd, chunk.data(), chunk.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PipeFailure("pipe read failed: " + systemText(errno));
    }
    if (got == 0) throw PipeFailure("pipe read failed: the connection was closed");
    const auto end = chunk.begin() + got;
    const auto newline = std::find(chunk.begin(), end, '\n');
    answer.append(chunk.begin(), newline);
    if (newline != end) return answer;
  }
}

void PipeSocket::shutdown() {
  ::shutdown(_fd, SHUT_RDWR);
}

}  // namespace zelmor

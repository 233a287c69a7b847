#include "tests/core/api/stalling_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/core/api/loopback_server.h"

namespace zelmor::testing {

void Gate::wait() {
  std::unique_lock lock(_mutex);
  ++_arrivals;
  wakeEventLoop();
  _changed.wait(lock, [this] { return _open; });
}

void Gate::open() {
  std::lock_guard lock(_mutex);
  _open = true;
  _changed.notify_all();
}

std::size_t Gate::arrivals() const {
  std::lock_guard lock(_mutex);
  return _arrivals;
}

FullBacklogListener::FullBacklogListener() {
  _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // A backlog of 0 queues one connection; the fillers take that place, and the kernel drops
  // every later handshake, so those connections stay pending.
  if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(_fd, 0) != 0 ||
      ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free loopback port");
  _port = ntohs(address.sin_port);
  for (int i = 0; i < 3; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (filler < 0) throw std::runtime_error("no socket");
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), size);  // in progress, or pending for ever
    _fillers.push_back(filler);
  }
}

FullBacklogListener::~FullBacklogListener() {
  for (const int filler : _fillers)
    ::close(filler);
  if (_fd >= 0) ::close(_fd);
}

}  // namespace zelmor::testing

/*
 * Serves one client at a time on a Unix stream socket from its own thread, cutting the incoming
 * bytes into lines and writing back what the handler returns. The thread records requests and
 * connection counts under _mutex, and tests read them through the accessors. After recording, it
 * posts an empty event to the app so that spinUntil looks at its condition again.
 */
#include "tests/core/desktop/fake_pipe_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstring>
#include <stdexcept>

namespace zelmor::testing {

namespace {

// A piece of 0 sends all that is left; otherwise 10 bytes with a piece of 4 go out as 4, 4 and 2.
// MSG_NOSIGNAL makes a send to a client that has gone fail quietly instead of raising SIGPIPE,
// which late answers depend on.
void writeAll(int fd, const std::string& bytes, std::size_t piece) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t size = piece == 0 ? bytes.size() - written : std::min(piece, bytes.size() - written);
    const ssize_t sent = ::send(fd, bytes.data() + written, size, MSG_NOSIGNAL);
    if (sent <= 0) return;
    written += static_cast<std::size_t>(sent);
  }
}

void wakeEventLoop() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] {}, Qt::QueuedConnection);
}

}  // namespace

FakePipeServer::FakePipeServer(std::string path, Handler handler)
    : _path(std::move(path)), _handler(std::move(handler)) {
  _listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, _path.data(), _path.size());
  ::unlink(_path.c_str());
  // A socket file left at the path would make bind fail, hence the unlink before it. Listening
  // before the thread starts lets a client connect as soon as the constructor returns.
  if (::bind(_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(_listenFd, 8) != 0)
    throw std::runtime_error("fake pipe server: cannot listen at " + _path);
  _thread = std::thread([this] { serve(); });
}

FakePipeServer::~FakePipeServer() {
  // Shutting the listener down wakes the accept, and the connection being served ends its read:
  // a client still connected would keep the thread waiting.
  ::shutdown(_listenFd, SHUT_RDWR);
  {
    std::lock_guard lock(_mutex);
    if (_servingFd >= 0) ::shutdown(_servingFd, SHUT_RDWR);
  }
  _thread.join();
  ::close(_listenFd);
  ::unlink(_path.c_str());
}

void FakePipeServer::serve() {
  for (;;) {
    const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    {
      std::lock_guard lock(_mutex);
      ++_connections;
      _servingFd = fd;
    }
    noted();
    serveConnection(fd);
    {
      // Forgotten under the lock before the close, so that neither the destructor nor peerOpen
      // uses a descriptor number that may already belong to something else.
      std::lock_guard lock(_mutex);
      _servingFd = -1;
    }
    ::close(fd);
  }
}

void FakePipeServer::serveConnection(int fd) {
  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
    std::size_t newline;
    // One read may bring several lines or part of one: "a\nb" yields "a" and leaves "b" for the
    // next read.
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      {
        std::lock_guard lock(_mutex);
        _requests.push_back(line);
      }
      // Called without the lock, so a handler may block while tests still read the recorded
      // request. The wake-up comes only after it returns, so a blocking handler has to call wake
      // itself.
      const Reply reply = _handler(line);
      noted();
      if (reply.hold) {
        // Wait for the client to give up on us, then answer anyway.
        while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
        }
        writeAll(fd, reply.bytes, reply.piece);
        {
          std::lock_guard lock(_mutex);
          ++_ended;
          ++_late;
        }
        noted();
        return;
      }
      writeAll(fd, reply.bytes, reply.piece);
      // A connection closed from this side is not counted in _ended, which is for clients that
      // hung up.
      if (reply.close) return;
    }
  }
  {
    std::lock_guard lock(_mutex);
    ++_ended;
  }
  noted();
}

void FakePipeServer::noted() {
  wakeEventLoop();
}

void FakePipeServer::wake() {
  wakeEventLoop();
}

std::vector<std::string> FakePipeServer::requests() const {
  std::lock_guard lock(_mutex);
  return _requests;
}

std::size_t FakePipeServer::requestCount() const {
  std::lock_guard lock(_mutex);
  return _requests.size();
}

int FakePipeServer::connections() const {
  std::lock_guard lock(_mutex);
  return _connections;
}

int FakePipeServer::endedConnections() const {
  std::lock_guard lock(_mutex);
  return _ended;
}

bool FakePipeServer::peerOpen() const {
  std::lock_guard lock(_mutex);
  if (_servingFd < 0) return false;
  // A silent client gives -1 and unread bytes give 1, and both count as open. MSG_PEEK leaves the
  // byte for the serving thread.
  char byte;
  // End of stream reads as 0 at once once the client has shut its end down.
  return ::recv(_servingFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
}

int FakePipeServer::lateAnswers() const {
  std::lock_guard lock(_mutex);
  return _late;
}

bool spinUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const QDeadlineTimer guard(limit);
  // The guard timer only wakes a loop that would otherwise wait for ever.
  QTimer wake;
  // The timer repeats, so with no other events the deadline is still checked about every 200 ms.
  wake.start(std::chrono::milliseconds(200));
  while (!done()) {
    if (guard.hasExpired()) {
      ADD_FAILURE() << "the awaited event did not come";
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace zelmor::testing

#include "tests/core/api/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <stdexcept>

namespace zelmor::testing {

bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(limit);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void wakeEventLoop() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server) : _server(std::move(server)) {
  _port = _server->bind_to_any_port("127.0.0.1");
  if (_port <= 0) throw std::runtime_error("no free loopback port");
}

LoopbackServer::~LoopbackServer() {
  _server->stop();
  if (_thread.joinable()) _thread.join();
}

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
  auto recording = [this, handler = std::move(handler)](const httplib::Request& request,
                                                        httplib::Response& response) {
    {
      std::lock_guard lock(_mutex);
      _seen.push_back({request.method, request.path, request.headers, request.body});
    }
    handler(request, response);
  };
  if (method == "GET")
    _server->Get(path, recording);
  else
    _server->Post(path, recording);
}

void LoopbackServer::start() {
  _thread = std::thread([this] { _server->listen_after_bind(); });
}

std::vector<LoopbackServer::Seen> LoopbackServer::seen() const {
  std::lock_guard lock(_mutex);
  return _seen;
}

std::size_t LoopbackServer::hits() const {
  std::lock_guard lock(_mutex);
  return _seen.size();
}

int LoopbackServer::closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free loopback port");
  ::close(fd);
  return ntohs(address.sin_port);
}

void Trickle::serve(httplib::Response& response) {
  response.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
    std::unique_lock lock(_mutex);
    if (_stopped) return false;
    const std::size_t step = _sent;
    lock.unlock();
    const bool written = sink.write(step == 0 ? "{\"servers\":[" : "0,", step == 0 ? 12 : 2);
    lock.lock();
    ++_sent;
    wakeEventLoop();
    _changed.wait(lock, [this, step] { return _stopped || _released > step; });
    return written && !_stopped;
  });
}

std::size_t Trickle::chunksSent() const {
  std::lock_guard lock(_mutex);
  return _sent;
}

void Trickle::release() {
  std::lock_guard lock(_mutex);
  ++_released;
  _changed.notify_all();
}

void Trickle::stop() {
  std::lock_guard lock(_mutex);
  _stopped = true;
  _changed.notify_all();
}

}  // namespace zelmor::testing

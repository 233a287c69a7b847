#include "tests/core/api/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace zelmor::testing {

// The condition is tested before the deadline, so one that already holds gives true even with a
// limit of 0.
bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  // Wakes the loop at the deadline. A Qt timer may fire a little early, so it is armed again for
  // what is left until the deadline has passed.
  QTimer guard;
  guard.setSingleShot(true);
  guard.setTimerType(Qt::PreciseTimer);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // The floor of 1 keeps the interval positive if the remaining time has shrunk to 0 since the
    // check above.
    if (!guard.isActive()) guard.start(std::max<qint64>(deadline.remainingTime(), 1));
    // This blocks while no event is pending, so in a silent test the guard timer is what brings
    // the loop back to the deadline check.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void wakeEventLoop() {
  // The queued call does nothing itself; its arrival in the application's thread ends the wait in
  // processEvents. It needs a living QCoreApplication.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server) : _server(std::move(server)) {
  _port = _server->bind_to_any_port("127.0.0.1");
  if (_port <= 0) throw std::runtime_error("no free loopback port");
}

LoopbackServer::~LoopbackServer() {
  // listen_after_bind returns only after stop, so joining first would hang. Without a start the
  // thread is not joinable.
  _server->stop();
  if (_thread.joinable()) _thread.join();
}

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
  auto recording = [this, handler = std::move(handler)](const httplib::Request& request,
                                                        httplib::Response& response) {
    {
      // The lock ends before the handler runs, so a handler that blocks does not hold up `seen` or
      // `hits`.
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
  // The port stays 0, which asks the kernel for a free one; getsockname then reports its choice in
  // network byte order.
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

SilentServer::SilentServer() {
  _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(_fd, 16) != 0 ||
      ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free loopback port");
  _port = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  if (_fd >= 0) ::close(_fd);
}

std::string gzip(const std::string& data) {
  z_stream stream{};
  // 15 window bits, plus 16 for the gzip wrapper.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound covers the worst case for the whole input, so a single Z_FINISH call must reach
  // Z_STREAM_END.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// Each provider call sends one chunk and then holds its server thread. Chunk 0 (12 bytes) waits
// until `_released` is 1, chunk 1 ("0,", 2 bytes) until it is 2, so releases given in advance
// count. The lambda keeps `this`: the Trickle must outlive the answer.
void Trickle::serve(httplib::Response& response) {
  response.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
    std::unique_lock lock(_mutex);
    if (_stopped) return false;
    const std::size_t step = _sent;
    // The write may block on the socket, so it runs unlocked and `stop` can still get the mutex.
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

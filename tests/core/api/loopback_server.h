#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelmor::testing {

// Runs the Qt event loop until `done` holds. `limit` of real time guards against a hung test; it
// is not a delay: the loop wakes on every event, and the servers below post one after each step.
bool runEventLoopUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));
// Wakes a waiting `runEventLoopUntil` from any thread.
void wakeEventLoop();

// A cpp-httplib server (plain or HTTPS) bound to 127.0.0.1 and a free port when made, serving on
// its own thread from `start` until it is destroyed. Handlers added with `on` (before `start`)
// record each request they see.
class LoopbackServer {
public:
  struct Seen {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>());
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void on(const std::string& method, const std::string& path, Handler handler);
  void start();
  int port() const { return _port; }
  std::vector<Seen> seen() const;
  std::size_t hits() const;

  // A port on 127.0.0.1 where nothing listens (bound once, then closed).
  static int closedPort();

private:
  std::unique_ptr<httplib::Server> _server;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _mutex;
  std::vector<Seen> _seen;
};

// A host that silently drops what it is sent: it takes connections (the kernel completes them)
// and never reads or answers. Closed when destroyed.
class SilentServer {
public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return _port; }

private:
  int _fd = -1;
  int _port = 0;
};

// `data` compressed as a gzip stream.
std::string gzip(const std::string& data);

// An answer body that the test hands out one chunk at a time: the server sends a chunk, tells the
// test, and waits for `release` before the next. It never ends on its own.
class Trickle {
public:
  ~Trickle() { stop(); }
  void serve(httplib::Response& response);
  std::size_t chunksSent() const;
  void release();  // lets the server send the next chunk
  void stop();     // ends the answer (the server gives up on it)

private:
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::size_t _sent = 0;
  std::size_t _released = 0;
  bool _stopped = false;
};

}  // namespace zelmor::testing

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelmor::testing {

// The far end of the pipe for tests: a Unix socket served by a thread of its own that answers
// each request line as the test's handler says. Every request it records wakes the app's event
// loop, so a test can spin the loop until the server has seen something.
class FakePipeServer {
public:
  struct Reply {
    std::string bytes;      // written as given (several lines, none, a partial line)
    bool hold = false;      // answer only after the client has gone: a late answer
    bool close = false;     // close the connection after writing
    std::size_t piece = 0;  // write in pieces of this size (0: one write)
  };
  using Handler = std::function<Reply(const std::string& line)>;

  FakePipeServer(std::string path, Handler handler);
  ~FakePipeServer();
  FakePipeServer(const FakePipeServer&) = delete;
  FakePipeServer& operator=(const FakePipeServer&) = delete;

  std::vector<std::string> requests() const;
  std::size_t requestCount() const;
  int connections() const;
  // Connections the client ended (end of stream seen).
  int endedConnections() const;
  // Late answers written after the client had gone.
  int lateAnswers() const;
  // The client of the connection being served has not closed it. Asked without waiting on the
  // serving thread, so a test can tell at once that a client gave up on a held request.
  bool peerOpen() const;

  // Wakes the app's event loop, as every recorded request does.
  static void wake();

  // A reply of one line: `answer` and "\n".
  static Reply line(const std::string& answer) { return Reply{answer + "\n"}; }

private:
  void serve();
  void serveConnection(int fd);
  void noted();

  const std::string _path;
  const Handler _handler;
  int _listenFd = -1;
  mutable std::mutex _mutex;
  std::vector<std::string> _requests;
  int _connections = 0;
  int _ended = 0;
  int _late = 0;
  int _servingFd = -1;
  std::thread _thread;
};

// Spins the app's event loop until `done` holds; fails the test (and returns false) when it
// does not within a generous real-time guard, which only a broken test ever reaches.
bool spinUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace zelmor::testing

#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zelmor {

// The client end of the tunnel service's Unix stream socket, in blocking calls for a worker
// thread. Only `shutdown` may be called from another thread while an exchange runs: it wakes the
// exchange, which then fails. The descriptor is closed when the last holder lets go, so a worker
// still inside a read never sees its descriptor number handed to a new connection.
class PipeSocket {
public:
  enum class Outcome {
    connected,
    noServer,      // no socket file, or nobody listening on it
    busy,          // the listener's queue stayed full for the whole wait
    foreignServer  // the listener is neither root nor this user: never talk to it
  };

  struct Connection {
    Outcome outcome = Outcome::noServer;
    std::shared_ptr<PipeSocket> socket;  // set when connected
    uid_t serverUid = 0;                 // the listener's user, when foreignServer
    std::string detail;                  // the system's reason, when not connected
  };

  // Connects to `path`. A busy listener gets one more try that waits up to `busyWait` for room.
  static Connection connect(const std::string& path, std::chrono::milliseconds busyWait);

  ~PipeSocket();
  PipeSocket(const PipeSocket&) = delete;
  PipeSocket& operator=(const PipeSocket&) = delete;

  // Writes `line` whole, then reads until a chunk holds "\n"; returns the bytes before it. Bytes
  // after that newline in the same chunk are dropped. Throws `PipeFailure`.
  std::string exchange(std::string_view line);

  // Shuts both directions down: a blocked exchange fails at once and no later one can succeed.
  void shutdown();

  static constexpr std::size_t chunkSize = 65536;

private:
  explicit PipeSocket(int fd) : _fd(fd) {}

  const int _fd;
};

}  // namespace zelmor

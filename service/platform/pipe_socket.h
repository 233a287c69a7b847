#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "service/common/result.h"

// The service's pipe on this platform: a Unix stream socket. The socket file's owner, group and mode
// stand for the pipe's security descriptor, and every peer is checked with SO_PEERCRED.
namespace brenvik {

// $ZELMOR_PIPE when set; else /run/zelmor/ZelmorTunnel for root; else
// $XDG_RUNTIME_DIR/zelmor/ZelmorTunnel (/run/user/<uid> when that is unset).
std::string pipePath();

// Who is at the other end of a connection, as the kernel recorded it at connect time.
struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups
};

// One accepted or opened connection; owns its descriptor.
class PipeConnection {
public:
  PipeConnection() = default;
  explicit PipeConnection(int fd) : _fd(fd) {}
  ~PipeConnection();
  PipeConnection(PipeConnection&& other) noexcept;
  PipeConnection& operator=(PipeConnection&& other) noexcept;
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;

  bool isOpen() const { return _fd >= 0; }
  int fd() const { return _fd; }

  // Some bytes (at most `capacity`); 0 at the end of the stream.
  Result<std::size_t> read(char* buffer, std::size_t capacity);
  // All of the bytes; a peer that went away is an error, never a SIGPIPE.
  Status writeAll(std::string_view bytes);
  // Ends both directions so a thread blocked in read() wakes up.
  void shutdown();
  void close();

  Result<PeerCredentials> peer() const;

private:
  int _fd = -1;
};

// Who may use the pipe: root, the service's own user, and members of the pipe group.
struct PipeAccess {
  uid_t serviceUid = 0;
  std::optional<gid_t> group;  // nothing when the group does not exist on this machine

  bool allows(const PeerCredentials& peer) const;
  // The service's user and the group named by the pipeGroup setting.
  static PipeAccess current();
};

// The listening end.
class PipeListener {
public:
  // Binds the socket at `path`, making its folder when missing. A left-over socket file is replaced,
  // but a live service at that path or a file that is not a socket is an error. For a root service
  // the file belongs to root and the pipe group with mode 0660; else it is the user's own, 0600.
  static Result<PipeListener> listen(const std::string& path, const PipeAccess& access);

  PipeListener() = default;
  ~PipeListener();
  PipeListener(PipeListener&& other) noexcept;
  PipeListener& operator=(PipeListener&& other) noexcept;
  PipeListener(const PipeListener&) = delete;
  PipeListener& operator=(const PipeListener&) = delete;

  const std::string& path() const { return _path; }
  // Waits for the next connection.
  Result<PipeConnection> accept();
  // Closes the socket and removes its file.
  void close();

private:
  int _fd = -1;
  std::string _path;
};

// Opens a connection to the pipe at `path` (the service wakes its own accept loop this way; tests
// and tools are clients).
Result<PipeConnection> connectPipe(const std::string& path);

}  // namespace brenvik

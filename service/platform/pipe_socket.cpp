/*
 * Carries the service's pipe over a Unix stream socket, from choosing its path to telling who
 * connected. A listener prepares the folder, clears a dead socket file, binds, sets owner and
 * mode, and only then listens. Its accept() hands out connections that own their descriptors, and
 * connectPipe() makes the same kind from the client side. accept() does not judge the peer: that
 * takes peer(), which asks the kernel, and PipeAccess::allows(), which compares the answer with
 * the service's user and group.
 */
#include "service/platform/pipe_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include "service/common/group_lookup.h"
#include "service/common/settings.h"
#include "service/common/write_all.h"

namespace brenvik {

namespace {

Result<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: with the 108 bytes that Linux gives sun_path, a path of 107
  // characters passes and one of 108 fails.
  if (path.empty() || path.size() >= sizeof(address.sun_path))
    return Error(fmt::format("pipe path too long or empty: {}", path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int newSocket() {
  // Close-on-exec keeps the descriptor out of programs that this process starts.
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

Status connectTo(int fd, const sockaddr_un& address) {
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINTR) continue;
    return Error::fromErrno(errno);
  }
  return {};
}

// A socket file left by a service that ended goes; anything else at the path stays.
Status clearOldSocket(const std::string& path, const sockaddr_un& address) {
  struct stat info {};
  // lstat looks at the path itself, so a symbolic link is refused below even when it leads to a
  // socket. ENOENT means there is nothing to clear.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Status() : Status(Error::fromErrno(errno));
  if (!S_ISSOCK(info.st_mode)) return Error(fmt::format("{} exists and is not a socket", path));
  const int probe = newSocket();
  if (probe < 0) return Error::fromErrno(errno);
  // A socket file outlives its process, so its presence proves nothing; a connect that succeeds
  // shows that someone listens.
  const bool live = connectTo(probe, address).ok();
  ::close(probe);
  if (live) return Error(fmt::format("another service listens at {}", path));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error::fromErrno(errno);
  return {};
}

}  // namespace

std::string pipePath() {
  // A variable set to an empty text counts as unset, here and for XDG_RUNTIME_DIR.
  if (const char* configured = std::getenv("ZELMOR_PIPE"); configured != nullptr && *configured != '\0')
    return configured;
  if (::geteuid() == 0) return "/run/zelmor/ZelmorTunnel";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime != nullptr && *runtime != '\0'
                                 ? std::string(runtime)
                                 : fmt::format("/run/user/{}", ::geteuid());
  return folder + "/zelmor/ZelmorTunnel";
}

PipeConnection::~PipeConnection() {
  close();
}

PipeConnection::PipeConnection(PipeConnection&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
  if (this != &other) {
    close();
    // Leaving -1 behind keeps the other object's destructor from closing the descriptor that now
    // belongs here.
    _fd = std::exchange(other._fd, -1);
  }
  return *this;
}

Result<std::size_t> PipeConnection::read(char* buffer, std::size_t capacity) {
  while (true) {
    const ssize_t got = ::recv(_fd, buffer, capacity, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return Error::fromErrno(errno);
  }
}

Status PipeConnection::writeAll(std::string_view bytes) {
  if (brenvik::writeAll(_fd, bytes, WriteTo::socket) != bytes.size()) return Error::fromErrno(errno);
  return {};
}

void PipeConnection::shutdown() {
  // The descriptor stays open, so its number cannot be reused while another thread is still in
  // read(); only close() gives it up.
  if (_fd >= 0) ::shutdown(_fd, SHUT_RDWR);
}

void PipeConnection::close() {
  if (_fd >= 0) ::close(std::exchange(_fd, -1));
}

Result<PeerCredentials> PipeConnection::peer() const {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return Error::fromErrno(errno);
  PeerCredentials peer{credentials.pid, credentials.uid, credentials.gid, {}};
  std::vector<gid_t> groups(64);
  while (true) {
    // The size goes in as the room available and comes back as the bytes used or needed, so it is
    // set anew on each round.
    socklen_t bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(_fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) == 0) {
      groups.resize(bytes / sizeof(gid_t));
      peer.groups = std::move(groups);
      return peer;
    }
    if (errno != ERANGE) return Error::fromErrno(errno);
    // ERANGE means the list did not fit. A peer with 200 groups fails at 64, the kernel reports
    // 800 bytes, and the next round has max(200, 128) = 200 entries. Doubling makes sure the
    // buffer grows in any case.
    groups.resize(std::max<std::size_t>(bytes / sizeof(gid_t), groups.size() * 2));
  }
}

bool PipeAccess::allows(const PeerCredentials& peer) const {
  if (peer.uid == 0 || peer.uid == serviceUid) return true;
  if (!group) return false;
  // The primary group need not be among the supplementary ones, so either match is enough.
  return peer.gid == *group || std::find(peer.groups.begin(), peer.groups.end(), *group) != peer.groups.end();
}

PipeAccess PipeAccess::current() {
  const auto group = lookUpGroup(Settings::pipeGroup());
  // When the group is missing, allows() accepts only root and the service's own user.
  return PipeAccess{::geteuid(), group ? std::optional<gid_t>(group->id) : std::nullopt};
}

Result<PipeListener> PipeListener::listen(const std::string& path, const PipeAccess& access) {
  auto address = socketAddress(path);
  if (!address) return address.error();
  const bool root = ::geteuid() == 0;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    // Only the last folder is made; its parents must exist. Mode 0755 lets other users reach a
    // root service's socket, whose own mode then decides. A folder that is already there must pass
    // the checks below.
    if (::mkdir(folder.c_str(), root ? 0755 : 0700) != 0 && errno != EEXIST)
      return wrap(fmt::format("pipe folder {}", folder.string()), Error::fromErrno(errno));
    // Someone else who may write into the folder could swap the socket file under us.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
      return wrap(fmt::format("pipe folder {}", folder.string()), Error::fromErrno(errno));
    // With the sticky bit, others may write into the folder but not remove or rename files they
    // don't own. A root-owned folder with mode 1777 passes, one with 0775 does not.
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
    if (!S_ISDIR(info.st_mode) || (info.st_uid != ::geteuid() && info.st_uid != 0) || othersWrite)
      return Error(fmt::format("pipe folder {} is not the service's own", folder.string()));
  }
  if (auto cleared = clearOldSocket(path, address.value()); !cleared) return cleared.error();

  PipeListener listener;
  listener._fd = newSocket();
  if (listener._fd < 0) return Error::fromErrno(errno);
  if (::bind(listener._fd, reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0)
    return wrap("bind", Error::fromErrno(errno));
  // Set only after bind has made the file: an earlier return closes the socket without unlinking a
  // path, a later one removes the file too.
  listener._path = path;
  // Nobody can connect before listen(), so the file gets its owner and mode first.
  if (root && access.group && ::lchown(path.c_str(), 0, *access.group) != 0)
    return wrap("pipe owner", Error::fromErrno(errno));
  // The umask shapes the mode that bind gives the file, so chmod sets the exact one.
  const mode_t mode = root && access.group ? 0660 : 0600;
  if (::chmod(path.c_str(), mode) != 0) return wrap("pipe mode", Error::fromErrno(errno));
  if (::listen(listener._fd, SOMAXCONN) != 0) return wrap("listen", Error::fromErrno(errno));
  return listener;
}

PipeListener::~PipeListener() {
  close();
}

PipeListener::PipeListener(PipeListener&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _path(std::move(other._path)) {
  // A moved-from string may hold any text, so it is emptied explicitly.
  other._path.clear();
}

PipeListener& PipeListener::operator=(PipeListener&& other) noexcept {
  if (this != &other) {
    close();
    _fd = std::exchange(other._fd, -1);
    _path = std::exchange(other._path, {});
  }
  return *this;
}

Result<PipeConnection> PipeListener::accept() {
  while (true) {
    const int fd = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return PipeConnection(fd);
    if (errno != EINTR) return Error::fromErrno(errno);
  }
}

void PipeListener::close() {
  // A moved-from listener holds -1 and so leaves the file to its new owner.
  if (_fd >= 0) {
    ::close(std::exchange(_fd, -1));
    if (!_path.empty()) ::unlink(_path.c_str());
  }
  _path.clear();
}

Result<PipeConnection> connectPipe(const std::string& path) {
  auto address = socketAddress(path);
  if (!address) return address.error();
  // The connection owns the descriptor from here on, so every return below closes it on failure.
  PipeConnection connection(newSocket());
  if (!connection.isOpen()) return Error::fromErrno(errno);
  if (auto connected = connectTo(connection.fd(), address.value()); !connected) return connected.error();
  return connection;
}

}  // namespace brenvik

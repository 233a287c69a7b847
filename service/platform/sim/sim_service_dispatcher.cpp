/*
 * Connects a service process with the simulated manager over a Unix socket, and holds both ends of
 * that channel. The service end listens, tells the manager so with one byte on an inherited pipe,
 * and then runs the handler, which takes requests with next and answers them with report. One
 * request is open at a time: its connection is kept until the handler reports a status or asks for
 * the next request. Each message is one line of JSON. The client end sends a request and blocks
 * until the status line comes back.
 */
#include "service/platform/sim/sim_service_dispatcher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "service/common/write_all.h"
#include "service/platform/sim/sim_network.h"
#include "service/platform/sim/sim_service_manager.h"
#include "service/platform/sim/sim_service_supervisor.h"

namespace brenvik {

bool startedAsService() {
  return sim::SimServiceDispatcher::startedByServiceManager();
}

Status dispatchService(const ServiceHandler& handler) {
  return sim::SimServiceDispatcher::run(handler);
}

}  // namespace brenvik

namespace brenvik::sim {

namespace {

using nlohmann::json;

Result<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit with its terminating zero, which the copy below includes. On Linux the field
  // has 108 bytes, so 107 characters fit and 108 are refused.
  if (path.size() >= sizeof address.sun_path) return Error("control socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// One line to the other end of the control channel; false when it did not go out whole.
bool sendLine(int fd, const std::string& line) {
  return writeAll(fd, line, WriteTo::socket) == line.size();
}

// Reads up to the first newline or the end of the stream.
std::string readLine(int fd) {
  std::string line;
  char c = 0;
  for (;;) {
    // Reads byte by byte so that nothing past the newline is consumed. An error or an early end
    // returns what has come so far, and the callers' JSON parsing then decides whether it is
    // usable.
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return line;
    line.push_back(c);
  }
}

std::string statusLine(const ServiceStatus& status) {
  // The compact dump holds no raw newline, so the one added marks the end of the message.
  // sendControl reads these same member names.
  return json{{"state", static_cast<std::uint32_t>(status.state)},
              {"controlsAccepted", status.controlsAccepted},
              {"win32ExitCode", status.win32ExitCode},
              {"serviceSpecificExitCode", status.serviceSpecificExitCode},
              {"processId", status.processId}}
             .dump() +
         "\n";
}

}  // namespace

bool SimServiceDispatcher::startedByServiceManager() {
  const char* name = std::getenv(kServiceNameVariable);
  // run clears both variables, so this holds only until the service has begun to run.
  return name != nullptr && *name != '\0' && std::getenv(kServiceReadyFdVariable) != nullptr;
}

SimServiceDispatcher::SimServiceDispatcher(std::string dir, std::string name, int listener, int endFd)
    : _dir(std::move(dir)), _name(std::move(name)), _listener(listener), _endFd(endFd) {}

SimServiceDispatcher::~SimServiceDispatcher() {
  // A client still waiting gets the last status before its connection goes. The socket file is
  // removed as well.
  answerPending();
  if (_listener >= 0) close(_listener);
  if (_endFd >= 0) close(_endFd);
  unlink(SimServiceManager::controlPath(_dir, _name).c_str());
}

Status SimServiceDispatcher::run(const ServiceHandler& handler) {
  if (!startedByServiceManager()) return Error("the process was not started as a service", 1063);
  // Copied into a string because the unsetenv calls below may invalidate the pointer getenv
  // returned.
  const std::string name = std::getenv(kServiceNameVariable);
  const int readyFd = std::atoi(std::getenv(kServiceReadyFdVariable));
  const char* endFdText = std::getenv(kServiceEndFdVariable);
  const int endFd = endFdText != nullptr ? std::atoi(endFdText) : -1;
  // The processes the service starts are not services themselves.
  unsetenv(kServiceNameVariable);
  unsetenv(kServiceReadyFdVariable);
  unsetenv(kServiceEndFdVariable);
  if (endFd >= 0) fcntl(endFd, F_SETFD, FD_CLOEXEC);
  const std::string dir = SimNetwork::defaultDir();
  const std::string path = SimServiceManager::controlPath(dir, name);

  auto address = socketAddress(path);
  if (!address) {
    // Closing the pipe without writing the byte is how the manager learns that the start failed.
    close(readyFd);
    if (endFd >= 0) close(endFd);
    return address.error();
  }
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A socket file left by an earlier run would make bind fail with "address in use".
  unlink(path.c_str());
  if (listener < 0 ||
      bind(listener, reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value()) != 0 ||
      listen(listener, 8) != 0) {
    // Saved first, since the close calls may change errno.
    const int saved = errno;
    if (listener >= 0) close(listener);
    close(readyFd);
    if (endFd >= 0) close(endFd);
    return Error::fromErrno(saved);
  }
  // Sent only after listen has succeeded, so once the manager's start returns, a control request
  // can already connect.
  const char ready = 1;
  (void)!write(readyFd, &ready, 1);
  close(readyFd);

  ServiceExit exit;
  {
    SimServiceDispatcher dispatcher(dir, name, listener, endFd);
    exit = handler(dispatcher);
    // Answers a request still open with the handler's own last status, before the final report
    // replaces it.
    dispatcher.answerPending();
    ServiceStatus stopped;
    // A service-specific exit of 7 gives kServiceSpecificError here and 7 in the specific field. A
    // plain exit of 7 gives 7 here and 0 there.
    stopped.win32ExitCode = exit.serviceSpecific ? kServiceSpecificError : exit.code;
    stopped.serviceSpecificExitCode = exit.serviceSpecific ? exit.code : 0;
    dispatcher.report(stopped);
  }
  return {};
}

void SimServiceDispatcher::answerPending() {
  if (_pending < 0) return;
  sendLine(_pending, statusLine(_current));
  close(_pending);
  _pending = -1;
}

std::optional<ControlRequest> SimServiceDispatcher::next() {
  answerPending();  // the previous request has been taken
  for (;;) {
    const int connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // These two concern a single call or client and are retried. Any other failure ends the
      // requests for the handler.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::nullopt;
    }
    const json value = json::parse(readLine(connection), nullptr, false);
    if (!value.is_object() || !value.value("control", json()).is_number_unsigned()) {
      // A malformed request is dropped without an answer, so its sender reads an empty line and
      // gets an error.
      close(connection);
      continue;
    }
    _pending = connection;
    return ControlRequest{value["control"].get<std::uint32_t>(), value.value("eventType", 0U)};
  }
}

void SimServiceDispatcher::report(const ServiceStatus& status) {
  // The registry is updated before the client is answered, so a client holding the answer finds
  // that status, or a newer one, stored.
  _current = status;
  _current.processId = status.state == ServiceState::Stopped ? 0 : getpid();
  (void)SimServiceManager::storeStatus(_dir, _name, status);
  if (status.state == ServiceState::Stopped && _endFd >= 0) {
    const char stopped = 1;
    (void)!write(_endFd, &stopped, 1);  // a stop, not a crash: the manager does not restart it
    close(_endFd);
    _endFd = -1;
  }
  answerPending();
}

Result<ServiceStatus> sendControl(const std::string& socketPath, const ControlRequest& request) {
  auto address = socketAddress(socketPath);
  if (!address) return address.error();
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error::fromErrno(errno);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value()) != 0) {
    const int saved = errno;
    close(fd);
    return Error::fromErrno(saved);
  }
  const bool sent =
      sendLine(fd, json{{"control", request.control}, {"eventType", request.eventType}}.dump() + "\n");
  // There is no time limit: this waits until the service answers or closes the connection.
  const std::string line = sent ? readLine(fd) : std::string();
  close(fd);
  const json value = json::parse(line, nullptr, false);
  if (!value.is_object()) return Error("the service gave no status");
  ServiceStatus status;
  // Members missing from the answer take defaults, and a missing state counts as 1, stopped.
  status.state = static_cast<ServiceState>(value.value("state", 1U));
  status.controlsAccepted = value.value("controlsAccepted", 0U);
  status.win32ExitCode = value.value("win32ExitCode", 0U);
  status.serviceSpecificExitCode = value.value("serviceSpecificExitCode", 0U);
  status.processId = value.value("processId", 0);
  return status;
}

}  // namespace brenvik::sim

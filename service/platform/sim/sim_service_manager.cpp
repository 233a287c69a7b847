/*
 * Keeps the installed services in a JSON registry in the simulated machine's folder, and starts,
 * controls and watches their processes. Changes go through updateRegistry, which holds a file lock
 * while it loads, changes and replaces the file; queries work on a copy read under the same lock.
 * The stored state is only what was last reported, so statusOf checks it against the live process.
 * Starting launches the program through a supervisor and waits for the dispatcher's ready byte.
 * From then on the service process stores its own status in the registry, and controls reach it
 * through its socket.
 */
#include "service/platform/sim/sim_service_manager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "service/platform/sim/sim_network.h"
#include "service/platform/sim/sim_service_dispatcher.h"
#include "service/platform/sim/sim_service_supervisor.h"
#include "service/platform/sim/sim_token.h"

extern char** environ;

namespace brenvik {

std::unique_ptr<ServiceManager> makeServiceManager() {
  // The empty folder makes the manager use the default one, the same that a dispatcher looks in.
  return std::make_unique<sim::SimServiceManager>();
}

}  // namespace brenvik

namespace brenvik::sim {

namespace {

using nlohmann::json;

// These are the Windows system error codes for the same failures, so callers can tell them apart
// by the numbers they know.
constexpr int kAccessDenied = 5;
constexpr int kInvalidControl = 1052;
constexpr int kNoResponse = 1053;
constexpr int kAlreadyRunning = 1056;
constexpr int kNoSuchService = 1060;
constexpr int kNotActive = 1062;
constexpr int kExists = 1073;

Error systemError(int code) {
  switch (code) {
    case kAccessDenied:
      return Error("Access is denied.", code);
    case kInvalidControl:
      return Error("The requested control is not valid for this service.", code);
    case kNoResponse:
      return Error("The service did not respond to the start or control request in a timely fashion.", code);
    case kAlreadyRunning:
      return Error("An instance of the service is already running.", code);
    case kNoSuchService:
      return Error("The specified service does not exist as an installed service.", code);
    case kNotActive:
      return Error("The service has not been started.", code);
    case kExists:
      return Error("The specified service already exists.", code);
    default:
      return Error(fmt::format("service manager error {}", code), code);
  }
}

// An exclusive hold of the registry's lock file, between processes and threads alike.
class RegistryLock {
public:
  // The lock belongs to this one open of the file, so a second RegistryLock on the same folder
  // waits even in the same thread. Code that runs inside an updateRegistry change must therefore
  // not read or update the registry through these helpers, or it waits for itself forever.
  explicit RegistryLock(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    // O_CLOEXEC keeps the descriptor out of started programs. An inherited copy would keep the
    // lock held after this object has closed its own.
    _fd = open((dir + "/services.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (_fd >= 0 && flock(_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~RegistryLock() {
    if (_fd >= 0) close(_fd);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  bool held() const { return _fd >= 0; }

private:
  int _fd = -1;
};

json loadRegistry(const std::string& dir) {
  std::ifstream in(dir + "/services.json");
  // Parsing without exceptions turns broken text into a discarded value, which the next line
  // replaces with an empty registry.
  json value = in ? json::parse(in, nullptr, false) : json::object();
  if (!value.is_object()) value = json::object();
  // Both members are always made into objects, because callers index them on a const registry,
  // where a missing key is not allowed.
  if (!value["services"].is_object()) value["services"] = json::object();
  if (!value["eventSources"].is_object()) value["eventSources"] = json::object();
  return value;
}

Status saveRegistry(const std::string& dir, const json& registry) {
  const std::string path = dir + "/services.json";
  const std::string temporary = path + ".new";
  {
    // The new text goes to a second file and a rename puts it in place, so a reader sees the old
    // registry or the new one, not half of one. The block closes the stream, and so flushes it,
    // before the rename. The temporary name is fixed, so the caller must hold the lock.
    std::ofstream out(temporary, std::ios::trunc);
    out << registry.dump(2) << "\n";
    if (!out) return Error("simulated service manager: cannot write " + temporary);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) return Error::fromErrno(errno);
  return {};
}

// Runs `change` on the registry under the lock and saves it when `change` succeeded.
template <typename Change>
Status updateRegistry(const std::string& dir, Change change) {
  RegistryLock lock(dir);
  if (!lock.held()) return wrap("simulated service manager", Error::fromErrno(errno));
  json registry = loadRegistry(dir);
  // A change that fails is not saved, so whatever it did to the copy in memory is lost with it.
  if (auto changed = change(registry); !changed) return changed;
  return saveRegistry(dir, registry);
}

json readRegistry(const std::string& dir) {
  RegistryLock lock(dir);
  // The copy outlives the lock, so it may be out of date by the time the caller acts on it.
  return loadRegistry(dir);
}

bool processAlive(int pid) {
  // For kill, 0 and negative numbers mean process groups, so they must not get that far. An entry
  // without a pid arrives here as 0.
  if (pid <= 0) return false;
  // Signal 0 only tests for existence. EPERM means that the process exists but belongs to someone
  // else, which counts as alive.
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // A process that has ended but not yet been reaped is gone as far as the service goes ('Z', and 'X'
  // while its parent reaps it), and so is one reaped between the signal test above and this read: its
  // entry is then no longer there.
  // Read with plain calls: a stream's read of an entry that vanishes under it throws.
  const int fd = open(fmt::format("/proc/{}/stat", pid).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (got <= 0) return false;
  const std::string_view text(buffer, static_cast<std::size_t>(got));
  // The state letter follows the program name, which ends at the last ')'.
  const auto nameEnd = text.rfind(')');
  // The name may itself contain ')', so the last one is sought: in "42 (a) b) S 1" it is the one
  // after "b", and two places further stands the state letter "S".
  return nameEnd != std::string_view::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] != 'Z' &&
         text[nameEnd + 2] != 'X';
}

ServiceStatus statusOf(const json& entry) {
  ServiceStatus status;
  const json& stored = entry.value("status", json::object());
  status.state = static_cast<ServiceState>(stored.value("state", 1U));
  status.controlsAccepted = stored.value("controlsAccepted", 0U);
  status.win32ExitCode = stored.value("win32ExitCode", 0U);
  status.serviceSpecificExitCode = stored.value("serviceSpecificExitCode", 0U);
  // Example: a stored Running with a dead pid is given as stopped with code 1067. The registry
  // itself is not changed, so each query repeats this test.
  if (status.state != ServiceState::Stopped && !processAlive(entry.value("pid", 0))) {
    // The process went without reporting that it stopped: it crashed.
    status = ServiceStatus{};
    status.win32ExitCode = 1067;  // the process terminated unexpectedly
  }
  if (status.state != ServiceState::Stopped) status.processId = entry.value("pid", 0);
  return status;
}

// The program of a command line: the quoted path, or the text up to the first space.
std::string programOf(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    const auto end = commandLine.find('"', 1);
    // The second argument is a length: in "ab" with its quotes, followed by arguments, the closing
    // quote is at 3 and two characters are taken. Without a closing quote the rest of the line is
    // the program.
    return commandLine.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  // With no space, find gives npos and the whole line is taken.
  return commandLine.substr(0, commandLine.find(' '));
}

// The environment of a started service: this one, with the machine, the service's name, its
// identity and its start-up channel set.
std::vector<std::string> serviceEnvironment(const std::string& dir, const std::string& name, int readyFd) {
  // The resolved folder is passed on, so the service works on the same simulated machine as this
  // manager even when that is not the default one.
  const std::vector<std::pair<std::string, std::string>> set = {
      {"ZELMOR_SIM_DIR", dir},
      {kServiceNameVariable, name},
      {kServiceReadyFdVariable, std::to_string(readyFd)},
      {kServiceSidVariable, serviceSidFor(name).toString()},
  };
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Inherited entries with one of these keys are left out, so each appears once in the result.
    // The "=" in the comparison keeps a longer name with the same beginning from being dropped.
    bool replaced = false;
    for (const auto& [key, value] : set)
      replaced = replaced || text.rfind(key + "=", 0) == 0;
    if (!replaced) env.push_back(text);
  }
  for (const auto& [key, value] : set)
    env.push_back(key + "=" + value);
  return env;
}

}  // namespace

SimServiceManager::SimServiceManager(std::string dir) : _dir(std::move(dir)) {}

std::string SimServiceManager::dir() const {
  // Resolved at each call rather than stored, so an empty member stands for whatever the default
  // is at that time.
  return _dir.empty() ? SimNetwork::defaultDir() : _dir;
}

std::string SimServiceManager::controlPath(const std::string& dir, const std::string& name) {
  return dir + "/" + name + ".control";
}

Status SimServiceManager::connect() {
  // Only the effective user is tested. No connection is opened, and the other methods here do not
  // repeat the test.
  if (geteuid() != 0) return systemError(kAccessDenied);
  return {};
}

Status SimServiceManager::create(const ServiceConfig& config) {
  return updateRegistry(dir(), [&](json& registry) -> Status {
    json& services = registry["services"];
    // An existing name is refused rather than overwritten, so its settings, status and pid stay as
    // they are.
    if (services.contains(config.name)) return systemError(kExists);
    services[config.name] = {
        {"displayName", config.displayName},   {"description", config.description},
        {"serviceType", config.serviceType},   {"startType", config.startType},
        {"delayedStart", config.delayedStart}, {"errorControl", config.errorControl},
        {"commandLine", config.commandLine},   {"account", config.account},
        {"sidType", config.sidType},           {"status", {{"state", 1}}},
    };
    return {};
  });
}

Result<ServiceConfig> SimServiceManager::config(const std::string& name) {
  const json registry = readRegistry(dir());
  // Works on a snapshot. The "services" member can be indexed without a check because loading the
  // registry guarantees it.
  const auto found = registry["services"].find(name);
  if (found == registry["services"].end()) return systemError(kNoSuchService);
  const json& entry = *found;
  ServiceConfig config;
  config.name = name;
  config.displayName = entry.value("displayName", "");
  config.description = entry.value("description", "");
  config.serviceType = entry.value("serviceType", 0U);
  config.startType = entry.value("startType", 0U);
  config.delayedStart = entry.value("delayedStart", false);
  config.errorControl = entry.value("errorControl", 0U);
  config.commandLine = entry.value("commandLine", "");
  config.account = entry.value("account", "");
  config.sidType = entry.value("sidType", 0U);
  return config;
}

Status SimServiceManager::remove(const std::string& name) {
  return updateRegistry(dir(), [&](json& registry) -> Status {
    // Only the entry goes. A running process is not stopped here, and its later reports find no
    // entry and are ignored.
    if (registry["services"].erase(name) == 0) return systemError(kNoSuchService);
    return {};
  });
}

Status SimServiceManager::setRecovery(const std::string& name, const std::vector<RecoveryAction>& actions,
                                      std::uint32_t resetPeriodSeconds) {
  return updateRegistry(dir(), [&](json& registry) -> Status {
    if (!registry["services"].contains(name)) return systemError(kNoSuchService);
    json delays = json::array();
    for (const auto& action : actions)
      delays.push_back(action.restartDelayMs);
    // Replaces the earlier recovery settings as a whole, delays and reset period together. Delays
    // of 1000 and 5000 are stored as the array [1000, 5000], in the order given.
    registry["services"][name]["recovery"] = {{"restartDelaysMs", delays},
                                              {"resetPeriodSeconds", resetPeriodSeconds}};
    return {};
  });
}

Result<std::pair<std::vector<RecoveryAction>, std::uint32_t>> SimServiceManager::recovery(
    const std::string& name) {
  const json registry = readRegistry(dir());
  if (!registry["services"].contains(name)) return systemError(kNoSuchService);
  // A service that exists without recovery settings gives no actions and a period of 0, not an
  // error.
  const json stored = registry["services"][name].value("recovery", json::object());
  std::vector<RecoveryAction> actions;
  for (const auto& delay : stored.value("restartDelaysMs", json::array()))
    actions.push_back({delay.get<std::uint32_t>()});
  return std::pair{actions, stored.value("resetPeriodSeconds", 0U)};
}

Status SimServiceManager::registerEventSource(const EventSource& source) {
  return updateRegistry(dir(), [&](json& registry) -> Status {
    // Registering a known name again overwrites it, unlike creating a service.
    registry["eventSources"][source.name] = {
        {"log", source.log}, {"messageFile", source.messageFile}, {"typesSupported", source.typesSupported}};
    return {};
  });
}

Status SimServiceManager::removeEventSource(const std::string& name) {
  return updateRegistry(dir(), [&](json& registry) -> Status {
    if (registry["eventSources"].erase(name) == 0) return Error("no such event source", 2);
    return {};
  });
}

Result<EventSource> SimServiceManager::eventSource(const std::string& name) {
  const json registry = readRegistry(dir());
  if (!registry["eventSources"].contains(name)) return Error("no such event source", 2);
  const json& stored = registry["eventSources"][name];
  return EventSource{name, stored.value("log", ""), stored.value("messageFile", ""),
                     stored.value("typesSupported", 0U)};
}

Status SimServiceManager::start(const std::string& name) {
  const std::string machine = dir();
  int readyPipe[2] = {-1, -1};
  int pid = -1;
  // The lock is held from the state check until the pid is saved. A second start therefore waits
  // and then finds the service pending, and the new process's first report cannot be overwritten
  // by the StartPending stored here, since it needs the same lock.
  auto started = updateRegistry(machine, [&](json& registry) -> Status {
    const auto found = registry["services"].find(name);
    if (found == registry["services"].end()) return systemError(kNoSuchService);
    // The state comes from statusOf, so a service that crashed counts as stopped and can be
    // started again.
    if (statusOf(*found).state != ServiceState::Stopped) return systemError(kAlreadyRunning);
    if (pipe2(readyPipe, O_CLOEXEC) != 0) return Error::fromErrno(errno);
    std::vector<std::uint32_t> delays;
    const json recovery = found->value("recovery", json::object());
    for (const auto& delay : recovery.value("restartDelaysMs", json::array()))
      delays.push_back(delay.get<std::uint32_t>());
    // The supervisor gets the program without the arguments of the command line, and an
    // environment that names the pipe's write end.
    ServiceSupervisor supervisor(programOf(found->value("commandLine", "")),
                                 serviceEnvironment(machine, name, readyPipe[1]), machine + "/services.json",
                                 name,
                                 RestartPolicy(std::move(delays), recovery.value("resetPeriodSeconds", 0U)));
    pid = supervisor.launch(readyPipe[1]);
    // This copy of the write end must be closed, or the read below would not see the end of the
    // pipe when the process dies early.
    close(readyPipe[1]);
    if (pid < 0) {
      close(readyPipe[0]);
      return Error::fromErrno(errno);
    }
    (*found)["pid"] = pid;
    (*found)["status"] = {{"state", static_cast<std::uint32_t>(ServiceState::StartPending)}};
    return {};
  });
  if (!started) return started;
  // The service's dispatcher writes one byte once it listens; the end of the pipe without it means
  // the process never got there.
  char ready = 0;
  ssize_t n = 0;
  // The registry lock is free again during this wait, which has no time limit of its own: it ends
  // with the ready byte or when the last write end closes.
  while ((n = read(readyPipe[0], &ready, 1)) < 0 && errno == EINTR) {
  }
  close(readyPipe[0]);
  // Zero bytes means the pipe closed first. The entry keeps its StartPending, which statusOf turns
  // into a crash once the process is gone. Success means only that the service listens;
  // waitUntilRunning waits for the Running state.
  if (n != 1) return systemError(kNoResponse);
  return {};
}

Result<ServiceStatus> SimServiceManager::control(const std::string& name, const ControlRequest& request) {
  const json registry = readRegistry(dir());
  const auto found = registry["services"].find(name);
  if (found == registry["services"].end()) return systemError(kNoSuchService);
  const ServiceStatus status = statusOf(*found);
  if (status.state == ServiceState::Stopped) return systemError(kNotActive);
  // The flags are those of the service's last stored report, so a service that has not yet
  // reported any refuses stop, shutdown and power events with 1052, without its socket being
  // touched.
  const auto accepts = [&](std::uint32_t flag) { return (status.controlsAccepted & flag) != 0; };
  switch (static_cast<ServiceControl>(request.control)) {
    case ServiceControl::Stop:
      if (!accepts(kAcceptStop)) return systemError(kInvalidControl);
      break;
    case ServiceControl::Shutdown:
      if (!accepts(kAcceptShutdown)) return systemError(kInvalidControl);
      break;
    case ServiceControl::PowerEvent:
      if (!accepts(kAcceptPowerEvent)) return systemError(kInvalidControl);
      break;
    // Other control codes have no flag to test and go to the service as they are.
    default:
      break;
  }
  auto answer = sendControl(controlPath(dir(), name), request);
  // The service may end between the snapshot and the connection. Every failure of the channel is
  // given as the one code 1053.
  if (!answer) return systemError(kNoResponse);
  return answer;
}

Result<ServiceStatus> SimServiceManager::query(const std::string& name) {
  const json registry = readRegistry(dir());
  const auto found = registry["services"].find(name);
  if (found == registry["services"].end()) return systemError(kNoSuchService);
  return statusOf(*found);
}

Status SimServiceManager::waitUntilEnded(const std::string& name) {
  const json registry = readRegistry(dir());
  const auto found = registry["services"].find(name);
  if (found == registry["services"].end()) return systemError(kNoSuchService);
  // Waits for the process recorded now. One that replaces it later under another pid is not waited
  // for.
  const int pid = found->value("pid", 0);
  // A service that was never started has pid 0 and so counts as ended.
  if (!processAlive(pid)) return {};
  // A pidfd becomes readable when its process ends, and it works for processes that are not
  // children of this one, which waitpid does not.
  const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // The process may have ended since the test above, in which case there is nothing left to wait
  // for.
  if (pidFd < 0) return processAlive(pid) ? Status(Error::fromErrno(errno)) : Status();
  pollfd watch{pidFd, POLLIN, 0};
  while (poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
  close(pidFd);
  return {};
}

Status SimServiceManager::waitUntilRunning(const std::string& name, std::chrono::milliseconds guard) {
  // Watched before the first look, so no change between a look and the wait is missed.
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0) return Error::fromErrno(errno);
  // The folder is watched rather than services.json, because each save renames a new file over the
  // old one and a watch on the file would stay with the replaced one.
  if (inotify_add_watch(watch, dir().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    const int saved = errno;
    close(watch);
    return Error::fromErrno(saved);
  }
  // The steady clock keeps the limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + guard;
  for (;;) {
    const auto status = query(name);
    // An unknown service ends the wait with its error. A stopped or crashed one does not: the loop
    // goes on until it runs or the time is up.
    if (!status || status.value().state == ServiceState::Running) {
      close(watch);
      return status ? Status() : Status(status.error());
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd change{watch, POLLIN, 0};
    // A limit already passed must not reach poll, where a negative timeout means waiting forever.
    // Less than a millisecond left is cut to 0 and counts as passed.
    const int ready = left.count() > 0 ? poll(&change, 1, static_cast<int>(left.count())) : 0;
    if (ready == 0) {
      close(watch);
      return Error("the service did not start in time");
    }
    char events[4096];
    // The events only prompt another look at the status, so their contents are ignored, but unread
    // they would keep the descriptor ready. An interrupted poll skips the read and goes round with
    // the time that is left.
    if (ready > 0) (void)!read(watch, events, sizeof events);
  }
}

Status SimServiceManager::storeStatus(const std::string& dir, const std::string& name,
                                      const ServiceStatus& status) {
  return updateRegistry(dir, [&](json& registry) -> Status {
    // Runs in the service's own process, called by its dispatcher, so the getpid below records the
    // process that reported. That replaces the pid stored at the start, and it stays after a
    // Stopped report, so waitUntilEnded can still wait for the exit.
    const auto found = registry["services"].find(name);
    if (found == registry["services"].end()) return {};  // deleted while it ran
    (*found)["status"] = {{"state", static_cast<std::uint32_t>(status.state)},
                          {"controlsAccepted", status.controlsAccepted},
                          {"win32ExitCode", status.win32ExitCode},
                          {"serviceSpecificExitCode", status.serviceSpecificExitCode}};
    (*found)["pid"] = getpid();
    return {};
  });
}

}  // namespace brenvik::sim

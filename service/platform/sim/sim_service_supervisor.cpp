#include "service/platform/sim/sim_service_supervisor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brenvik::sim {

namespace {

std::int64_t monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void sleepMs(std::uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Closes every descriptor but `kept` (which must be sorted and hold no duplicates).
void closeAllBut(const int* kept, std::size_t count) {
  unsigned from = 3;
  for (std::size_t i = 0; i < count; ++i) {
    const auto fd = static_cast<unsigned>(kept[i]);
    if (fd > from) close_range(from, fd - 1, 0);
    from = std::max(from, fd + 1);
  }
  close_range(from, ~0U, 0);
}

void detachStandardStreams() {
  const int devNull = open("/dev/null", O_RDWR);
  if (devNull < 0) return;
  dup2(devNull, STDIN_FILENO);
  dup2(devNull, STDOUT_FILENO);
  dup2(devNull, STDERR_FILENO);
  if (devNull > STDERR_FILENO) close(devNull);
}

}  // namespace

ServiceSupervisor::ServiceSupervisor(std::string program, std::vector<std::string> environment,
                                     std::string registryPath, std::string name, RestartPolicy policy)
    : _program(std::move(program)),
      _environment(std::move(environment)),
      _registryPath(std::move(registryPath)),
      _registryEntry("\"" + name + "\": {"),
      _policy(std::move(policy)) {}

int ServiceSupervisor::launch(int readyFd) {
  int pidPipe[2] = {-1, -1};
  if (pipe2(pidPipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(_spareReady, O_CLOEXEC) != 0 || pipe2(_end, O_CLOEXEC) != 0) {
    for (int fd : {pidPipe[0], pidPipe[1], _spareReady[0], _spareReady[1]})
      if (fd >= 0) close(fd);
    return -1;
  }
  fcntl(_end[0], F_SETFL, O_NONBLOCK);
  _readyFdNumber = readyFd;
  _environment.push_back(std::string(kServiceEndFdVariable) + "=" + std::to_string(_end[1]));
  _argv = {_program.data(), nullptr};
  _envp.clear();
  for (std::string& entry : _environment)
    _envp.push_back(entry.data());
  _envp.push_back(nullptr);

  const pid_t middle = fork();
  if (middle == 0) {
    setsid();
    if (fork() != 0) _exit(0);  // the supervisor belongs to no one who could wait for it
    int kept[] = {readyFd, pidPipe[1], _spareReady[0], _spareReady[1], _end[0], _end[1]};
    std::sort(std::begin(kept), std::end(kept));
    closeAllBut(kept, std::size(kept));  // the caller's registry lock among them
    detachStandardStreams();             // nor does it hold the caller's output open
    const int firstRun = startRun(readyFd);
    // From now on the caller sees the end of its pipe if this run dies before it listens.
    close(readyFd);
    (void)!write(pidPipe[1], &firstRun, sizeof firstRun);
    close(pidPipe[1]);
    if (firstRun < 0) _exit(1);
    supervise(firstRun);
  }
  for (int fd : {pidPipe[1], _spareReady[0], _spareReady[1], _end[0], _end[1]})
    close(fd);
  int pid = -1;
  if (middle < 0 || read(pidPipe[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) pid = -1;
  close(pidPipe[0]);
  while (middle > 0 && waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  return pid;
}

int ServiceSupervisor::startRun(int readyFd) {
  const pid_t run = fork();
  if (run != 0) return run;
  // Later runs report to the spare pipe under the number the environment names.
  if (readyFd >= 0)
    fcntl(readyFd, F_SETFD, 0);
  else
    dup2(_spareReady[1], _readyFdNumber);
  fcntl(_end[1], F_SETFD, 0);
  execve(_program.c_str(), _argv.data(), _envp.data());
  _exit(127);
}

void ServiceSupervisor::supervise(int run) {
  for (;;) {
    int status = 0;
    while (waitpid(run, &status, 0) < 0 && errno == EINTR) {
    }
    char stopped = 0;
    if (read(_end[0], &stopped, 1) == 1) _exit(0);
    const auto delay = _policy.onFailure(monotonicMs());
    if (!delay) _exit(0);
    sleepMs(*delay);
    if (!stillInstalled()) _exit(0);
    run = startRun(-1);
    if (run < 0) _exit(1);
  }
}

bool ServiceSupervisor::stillInstalled() const {
  // The registry is replaced by a rename, so one read sees one whole version of it.
  static char text[1 << 18];
  const int fd = open(_registryPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t length = 0;
  for (ssize_t n = 0; length < sizeof text && (n = read(fd, text + length, sizeof text - length)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    length += static_cast<std::size_t>(n);
  }
  close(fd);
  const std::string_view registry(text, length);
  // The services come after the event sources, whose keys may spell the same name.
  const auto services = registry.find("\"services\": {");
  return services != std::string_view::npos &&
         registry.find(_registryEntry, services) != std::string_view::npos;
}

}  // namespace brenvik::sim

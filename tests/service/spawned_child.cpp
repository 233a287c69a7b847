#include "tests/service/spawned_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace brenvik::testing {

SpawnedChild::SpawnedChild(const std::string& program, const std::vector<std::string>& args) {
  int input[2], output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  _input = input[1];
  _output = output[0];
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  signal(SIGPIPE, SIG_IGN);
}

SpawnedChild::~SpawnedChild() {
  closeInput();
  if (_output >= 0) close(_output);
  if (!_reaped) {
    ::kill(_pid, SIGKILL);
    wait();
  }
}

std::string SpawnedChild::readLine() {
  while (true) {
    const std::size_t end = _buffered.find('\n');
    if (end != std::string::npos) {
      std::string line = _buffered.substr(0, end);
      _buffered.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    const ssize_t n = read(_output, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::exchange(_buffered, {});
    _buffered.append(chunk, static_cast<std::size_t>(n));
  }
}

void SpawnedChild::closeInput() {
  if (_input >= 0) close(_input);
  _input = -1;
}

void SpawnedChild::kill(int signalNumber) {
  ::kill(_pid, signalNumber);
}

void SpawnedChild::waitEnded() {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

int SpawnedChild::wait() {
  int status = 0;
  while (waitpid(_pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  _reaped = true;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace brenvik::testing

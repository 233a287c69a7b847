/*
 * Runs a program beside the test with fork() and execve(), joined to it by one pipe for input and
 * one for output. The constructor keeps the parent's two pipe ends, and readLine() cuts the output
 * into lines through _buffered. wait() sets _reaped, which tells the destructor whether a process
 * is still there to kill and collect.
 */
#include "tests/service/spawned_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace brenvik::testing {

SpawnedChild::SpawnedChild(const std::string& program, const std::vector<std::string>& args) {
  int input[2], output[2];
  // O_CLOEXEC closes these descriptors at the exec, while the copies dup2() makes on 0 and 1 stay
  // open.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Taken before the fork: if the parent dies before prctl() takes effect, getppid() no longer
  // matches and the child exits.
  const pid_t parent = getpid();
  _pid = fork();
  if (_pid < 0) throw std::runtime_error("cannot start " + program);
  if (_pid == 0) {
    // A test that dies (a crash, a failed assertion in a sanitizer build) takes the child with it:
    // a child left running would hold the test runner's output pipe open and stall the whole run.
    // Only async-signal-safe calls from here on.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (dup2(input[0], 0) < 0 || dup2(output[1], 1) < 0) _exit(127);
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }
  close(input[0]);
  // If the parent kept this write end, readLine() would never see the end of the stream.
  close(output[1]);
  _input = input[1];
  _output = output[0];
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
    // Output "a\nb" gives "a", then "b" once the stream ends, then empty strings.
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
  // WNOWAIT leaves the exit status in place, so wait() can still collect it.
  while (waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

int SpawnedChild::wait() {
  int status = 0;
  while (waitpid(_pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  _reaped = true;
  // Exit code 3 gives 3; death by SIGKILL, signal 9, gives -9.
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace brenvik::testing

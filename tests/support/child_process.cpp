/*
 * Runs a program to its end and returns its exit code and both outputs. One poll loop feeds the
 * input and collects the outputs until both are closed, and only then is the child reaped. A
 * descriptor of -1 means closed throughout: closeFd sets it, the loop tests it and poll skips it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <tuple>

extern char** environ;

namespace zelmor::testing {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // The child keeps only the dup2 copies; with its own in.write it would never see the end of
    // its input.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = fds[0];
    write = fds[1];
  }
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);

  // The pointers refer to the caller's strings, which outlive the spawn, and the list must end in
  // a null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the outputs would never reach their end.
  closeFd(in.read);
  closeFd(out.write);
  closeFd(err.write);
  if (spawned != 0) {
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
    throw std::runtime_error("cannot start " + program);
  }

  // Feed the input and drain both outputs together, so a chatty child never blocks on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  ChildResult result;
  size_t written = 0;
  if (input.empty()) closeFd(in.write);
  while (out.read >= 0 || err.read >= 0) {
    std::array<pollfd, 3> fds{{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}}};
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // POLLERR counts too: once the child stops reading, the write fails and the input is closed.
    if (in.write >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) closeFd(in.write);
    }
    for (auto [index, fd, text] : {std::tuple{0, &out.read, &result.out}, std::tuple{1, &err.read, &result.err}}) {
      // A hang-up can come without POLLIN; data still in the pipe is read before the 0 that closes
      // it.
      if (*fd >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[4096];
        const ssize_t n = ::read(*fd, buffer, sizeof buffer);
        if (n > 0) {
          text->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          closeFd(*fd);
        }
      }
    }
  }
  closeFd(in.write);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace zelmor::testing

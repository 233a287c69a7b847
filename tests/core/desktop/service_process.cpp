/*
 * Runs the service program as a child process with an environment of its own and follows it
 * through a pipe on its standard output. start() spawns the child and reads until the banner line
 * is complete; stop() and kill() signal it, reap it and close the pipe. A positive _pid marks a
 * child still to be reaped, so ending it a second time does nothing.
 */
#include "tests/core/desktop/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace zelmor::testing {

ServiceProcess::ServiceProcess(const std::string& program, const std::string& folder)
    : _program(program), _folder(folder), _socket(folder + "/run/ZelmorTunnel") {}

ServiceProcess::~ServiceProcess() {
  if (_pid > 0) stop();
}

bool ServiceProcess::start() {
  ::mkdir((_folder + "/data").c_str(), 0700);
  ::mkdir((_folder + "/sim").c_str(), 0700);
  const std::map<std::string, std::string> overrides{
      {"ZELMOR_PIPE", _socket},
      {"ProgramData", _folder + "/data"},
      {"ZELMOR_SIM_DIR", _folder + "/sim"},
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An inherited entry gives way to an override of the same name, so no overridden name reaches
    // the child twice.
    if (!overrides.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : overrides)
    entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken once entries is complete, as growing the vector would move the strings they
  // point into.
  for (std::string& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  // Close-on-exec leaves the child just the copy on its standard output, so its exit ends the read
  // below.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string run = "run";
  char* argv[] = {_program.data(), run.data(), nullptr};
  const int spawned = ::posix_spawn(&_pid, _program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    _pid = -1;
    return false;
  }
  _stdout = out[0];
  _output.clear();
  // The banner names the socket once the service listens on it.
  char buffer[512];
  const auto listening = [this] {
    const std::size_t at = _output.find("listening on");
    return at != std::string::npos && _output.find('\n', at) != std::string::npos;
  };
  while (!listening()) {
    const ssize_t got = ::read(_stdout, buffer, sizeof buffer);
    // The output ended before the banner: _pid stays set, so the destructor still reaps the child.
    if (got <= 0) return false;
    _output.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

void ServiceProcess::kill() {
  if (_pid <= 0) return;
  ::kill(_pid, SIGKILL);
  ::waitpid(_pid, nullptr, 0);
  _pid = -1;
  ::close(_stdout);
  _stdout = -1;
}

int ServiceProcess::stop() {
  if (_pid <= 0) return -1;
  ::kill(_pid, SIGTERM);
  int status = 0;
  ::waitpid(_pid, &status, 0);
  _pid = -1;
  ::close(_stdout);
  _stdout = -1;
  // A child ended by a signal has no exit code and gives -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zelmor::testing

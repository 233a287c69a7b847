#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace zelmor::testing {

// A real `brenvik run` for tests: started with its own socket, program-data and simulated-machine
// folders inside `folder`, and awaited through its banner on standard output (no sleeping).
class ServiceProcess {
public:
  ServiceProcess(const std::string& program, const std::string& folder);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts the service and waits until it listens; false (with the output so far) when it ended
  // first.
  bool start();
  // SIGKILL and reap: a crash as the app sees it.
  void kill();
  // SIGTERM and reap: the console's clean stop.
  int stop();

  const std::string& socketPath() const { return _socket; }
  const std::string& output() const { return _output; }

private:
  std::string _program;
  std::string _folder;
  std::string _socket;
  std::string _output;
  pid_t _pid = -1;
  int _stdout = -1;
};

}  // namespace zelmor::testing

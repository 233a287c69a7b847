#pragma once

#include <string>
#include <vector>

#include "service/platform/sim/restart_policy.h"

namespace brenvik::sim {

// Set in the environment of a service's run: the descriptor on which its dispatcher writes one byte
// once it has reported the service stopped, so that its supervisor can tell a stop from a crash.
inline constexpr char kServiceEndFdVariable[] = "ZELMOR_SIM_SERVICE_END_FD";

// The simulated manager's watch over one started service, kept in a process of its own as the
// system's manager keeps it: it runs the service's program in a session of its own (no child of
// whoever asked for the start), waits for the program to end and, when it ended without reporting
// that it stopped, runs it again as the restart policy says. It goes once the service stopped, is
// not to be restarted or is no longer in the registry.
class ServiceSupervisor {
public:
  ServiceSupervisor(std::string program, std::vector<std::string> environment, std::string registryPath,
                    std::string name, RestartPolicy policy);

  // Starts the supervisor and the service's first run, whose dispatcher reports on `readyFd` (the
  // write end of the caller's pipe; the environment names it) once it listens. Gives the run's
  // process id, or -1.
  int launch(int readyFd);

private:
  // After the fork only system calls on what launch() prepared: the caller may have threads that
  // held locks at the time.
  [[noreturn]] void supervise(int firstRun);
  int startRun(int readyFd);
  bool stillInstalled() const;

  std::string _program;
  std::vector<std::string> _environment;
  std::string _registryPath;
  std::string _registryEntry;  // the service's key as the registry file spells it
  RestartPolicy _policy;
  std::vector<char*> _argv;
  std::vector<char*> _envp;
  int _readyFdNumber = -1;
  int _spareReady[2] = {-1, -1};  // where later runs report that they listen; nobody waits for them
  int _end[2] = {-1, -1};
};

}  // namespace brenvik::sim

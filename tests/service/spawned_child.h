#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace brenvik::testing {

// A child process that runs beside the test: its standard input and output are pipes the test
// talks through, its standard error is the test's. Ended and reaped on destruction.
class SpawnedChild {
public:
  SpawnedChild(const std::string& program, const std::vector<std::string>& args);
  ~SpawnedChild();
  SpawnedChild(const SpawnedChild&) = delete;
  SpawnedChild& operator=(const SpawnedChild&) = delete;

  pid_t pid() const { return _pid; }
  // The next line of the child's output without its "\n"; what is left at the end of the stream.
  std::string readLine();
  void closeInput();
  void kill(int signalNumber);
  // Blocks until the child has ended but leaves it unreaped, as a process the system still lists.
  void waitEnded();
  // Reaps the child: its exit code, or minus the signal that ended it.
  int wait();

private:
  pid_t _pid = -1;
  int _input = -1;
  int _output = -1;
  std::string _buffered;
  bool _reaped = false;
};

}  // namespace brenvik::testing

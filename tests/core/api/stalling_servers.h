#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace zelmor::testing {

// Holds the server threads that wait on it until the test opens it (at the latest when it is
// destroyed: declare it after the server, so it opens before the server joins its threads).
class Gate {
public:
  Gate() = default;
  ~Gate() { open(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Notes the arrival, wakes the event loop, then waits until the gate is open.
  void wait();
  void open();
  std::size_t arrivals() const;

private:
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  bool _open = false;
  std::size_t _arrivals = 0;
};

// A listener on 127.0.0.1 whose accept queue is full: a new connection to it never completes, so
// nothing is ever sent to it. Closed when destroyed.
class FullBacklogListener {
public:
  FullBacklogListener();
  ~FullBacklogListener();
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;
  int port() const { return _port; }

private:
  int _fd = -1;
  int _port = 0;
  std::vector<int> _fillers;
};

}  // namespace zelmor::testing

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "service/common/clock.h"
#include "service/common/error.h"
#include "service/common/result.h"
#include "service/pipe/pipe_json.h"
#include "service/platform/net_stack.h"
#include "service/tunnel/tunnel.h"

namespace brenvik {

// A proxy-engine tunnel: the engine runs in a worker process (this program with the argument
// "xray-worker"), which stops when its standard input is closed. Three threads follow the worker:
// one logs its standard error, one reads its answer and drains its output, one waits for its exit.
class XrayTunnel final : public Tunnel {
public:
  XrayTunnel(pid_t pid, int input, int output, int errors, NetStack& stack, std::vector<std::string> secrets);
  // Kills a worker that still runs and waits for the three threads.
  ~XrayTunnel() override;
  XrayTunnel(const XrayTunnel&) = delete;
  XrayTunnel& operator=(const XrayTunnel&) = delete;

  pid_t pid() const { return _pid; }
  // The worker's exit: nothing for exit code 0, else "exit status <n>" or "signal: <name>".
  std::optional<Error> exit();
  // Ends the worker at once and waits (a bounded time) for its exit.
  void kill();
  // True once the worker has exited and its exit is stored; waits at most `span`.
  bool waitDone(Duration span);

  // The first line of the worker's output, trimmed; nothing when it has not come within `span`.
  std::optional<std::string> waitAnswer(Duration span);
  // Writes the document and its "\n" to the worker, giving up at `deadline`.
  Status writeDocument(const std::string& document, SteadyTime deadline);
  void markStarted();

  bool alive() override;
  std::string health() override;
  void stop() override;
  Traffic traffic() override;

private:
  void readErrors(int fd);
  void readAnswer(int fd);
  void waitExit();
  void closeInput();

  const pid_t _pid;
  NetStack& _stack;
  const std::vector<std::string> _secrets;
  Clock& _clock;

  std::mutex _mu;  // guards everything below
  int _input;
  bool _exited = false;  // set before the worker is reaped, so kill() never signals a reused id
  std::optional<Error> _exitErr;
  std::optional<std::string> _answer;
  std::optional<SteadyTime> _started;
  ClockEvent _done;

  std::thread _errorReader;
  std::thread _answerReader;
  std::thread _waiter;
};

// Starts a proxy-engine tunnel from the request's raw "config": the document is built, logged in
// summary, handed to a new worker, and its answer awaited. `program` is the worker's executable
// (empty: this program).
Result<std::shared_ptr<XrayTunnel>> startXray(const std::string& config, NetStack& stack,
                                              const std::string& program = {});

// The starter of the pipe method "start": its "config" on the machine's network stack.
Result<std::shared_ptr<Tunnel>> startXrayTunnel(const PipeRequest& request);

// The "%v" text of a worker's wait status: nothing for exit code 0.
std::optional<Error> exitResult(int waitStatus);

}  // namespace brenvik

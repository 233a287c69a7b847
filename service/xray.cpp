/*
 * Runs the proxy engine as a child process and follows it through three pipes. startXray() builds
 * the document, spawns the worker, writes one line of JSON to its input and returns a tunnel only
 * when the first output line is "ok". The constructor starts the threads that drain both outputs
 * and wait for the exit. They share the answer, the exit and the input descriptor with callers
 * under _mu. _done fires after the exit is stored, so a caller that has seen it fire can rely on
 * exit(). Closing the input asks the worker to stop, and SIGKILL follows if it doesn't.
 */
#include "service/xray.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service/common/duration.h"
#include "service/common/log.h"
#include "service/common/recovered.h"
#include "service/common/settings.h"
#include "service/common/signal_stack.h"
#include "service/common/text_format.h"
#include "service/common/write_all.h"
#include "service/net/adapters.h"
#include "service/net/resolver.h"
#include "service/tunnel/xray_config.h"

extern char** environ;

namespace brenvik {

namespace {

constexpr std::size_t kErrorChunk = 65536;
// Limits both the log lines and the answer, so a worker that never writes a newline cannot make
// the service's memory grow without end.
constexpr std::size_t kMaxErrorLine = 1024 * 1024;

std::string trimmed(std::string_view text) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

// The listed signals have fixed texts here; others take the C library's description in lower case,
// which may vary with the platform.
std::string signalName(int number) {
  switch (number) {
    case SIGKILL:
      return "killed";
    case SIGTERM:
      return "terminated";
    case SIGINT:
      return "interrupt";
    case SIGHUP:
      return "hangup";
    case SIGPIPE:
      return "broken pipe";
    case SIGSEGV:
      return "segmentation fault";
    case SIGABRT:
      return "aborted";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "floating point exception";
    case SIGILL:
      return "illegal instruction";
    default: {
      return asciiLower(strsignal(number));
    }
  }
}

Result<std::string> ownProgram() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0) return wrap("own program", Error::fromErrno(errno));
  // readlink() writes no terminating zero, so its return value is the only mark of where the path
  // ends.
  path.resize(static_cast<std::size_t>(length));
  return path;
}

struct Pipe {
  int read = -1;
  int write = -1;
  // Works on a pipe that was never opened or is already closed, because -1 marks an end that is
  // not held.
  void closeBoth() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

Result<Pipe> makePipe() {
  int ends[2];
  // Close-on-exec keeps these ends out of other programs the service may start; a stray copy of a
  // write end would keep its reader from seeing end of file.
  if (::pipe2(ends, O_CLOEXEC) != 0) return wrap("pipe", Error::fromErrno(errno));
  return Pipe{ends[0], ends[1]};
}

}  // namespace

// A worker that ends with code 3 gives "exit status 3", one killed by SIGKILL gives "signal:
// killed". The code is read only after WIFEXITED, since it has no meaning for a process ended by a
// signal.
std::optional<Error> exitResult(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    if (WEXITSTATUS(waitStatus) == 0) return std::nullopt;
    return Error(fmt::format("exit status {}", WEXITSTATUS(waitStatus)));
  }
  if (WIFSIGNALED(waitStatus)) return Error("signal: " + signalName(WTERMSIG(waitStatus)));
  return Error(fmt::format("wait status {}", waitStatus));
}

// Takes over the child and the three descriptors: each reader closes its own, closeInput() closes
// the input. The threads start in the body, when the members they use are already initialised.
XrayTunnel::XrayTunnel(pid_t pid, int input, int output, int errors, NetStack& stack,
                       std::vector<std::string> secrets)
    : _pid(pid), _stack(stack), _secrets(std::move(secrets)), _clock(serviceClock()), _input(input) {
  _errorReader = startTask("xray worker stderr", [this, errors] { readErrors(errors); });
  _answerReader = startTask("xray worker stdout", [this, output] { readAnswer(output); });
  _waiter = std::thread([this] {
    const SignalStack signalStack;
    waitExit();
  });
}

// The order matters: the worker has to be ended before the joins, because the waiter returns only
// after its exit and the readers only at end of file or on a read error.
XrayTunnel::~XrayTunnel() {
  if (!_done.fired()) kill();
  closeInput();
  for (std::thread* thread : {&_waiter, &_errorReader, &_answerReader}) {
    if (thread->joinable()) thread->join();
  }
}

// Splits the stream into lines across reads of any size: `pending` carries an unfinished line from
// one chunk to the next, and secrets are scrubbed from the joined text just before it is logged.
void XrayTunnel::readErrors(int fd) {
  std::string pending;
  std::vector<char> chunk(kErrorChunk);
  bool cutting = false;  // inside a line past the longest one kept
  const auto emit = [&](std::string_view line, bool cut) {
    const std::string text = scrubSecrets(std::string(line), _secrets);
    if (cut) {
      logf("xray worker {}: {} [line cut at {} bytes]", _pid, text, kMaxErrorLine);
    } else {
      logf("xray worker {}: {}", _pid, text);
    }
  };
  while (true) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::string_view data(chunk.data(), static_cast<std::size_t>(got));
    while (!data.empty()) {
      const std::size_t end = data.find('\n');
      const std::string_view piece = data.substr(0, end);
      if (!cutting) {
        // With 1048570 bytes pending there is room for 6 more: a piece of 6 still fits, a piece of
        // 7 logs the line as cut and drops the rest up to the next newline.
        const std::size_t room = kMaxErrorLine - pending.size();
        pending.append(piece.substr(0, room));
        if (piece.size() > room) {
          emit(pending, true);
          pending.clear();
          cutting = true;
        }
      }
      if (end == std::string_view::npos) break;
      // The newline that ends a cut line only resets the state, as its kept part was logged when
      // the limit was passed.
      if (!cutting) emit(pending, false);
      pending.clear();
      cutting = false;
      data.remove_prefix(end + 1);
    }
  }
  // The worker may exit in the middle of a line, and its last words often explain why, so the
  // unfinished line is logged too.
  if (!pending.empty() && !cutting) emit(pending, false);
  ::close(fd);
}

void XrayTunnel::readAnswer(int fd) {
  std::string line;
  std::vector<char> chunk(kErrorChunk);
  bool answered = false;
  // The lock is released before the notify, because the waiter in waitAnswer() takes _mu itself to
  // look at the answer.
  const auto post = [&] {
    {
      std::lock_guard lock(_mu);
      _answer = trimmed(line);
    }
    answered = true;
    _clock.notify();
  };
  while (true) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Output after the first line is read and thrown away; if it were left in the pipe, a full
    // pipe would block the worker in its writes.
    if (answered) continue;
    const std::string_view data(chunk.data(), static_cast<std::size_t>(got));
    const std::size_t end = data.find('\n');
    // Only "ok" or an error text is expected: a first line past 1 MiB is not kept whole.
    line.append(data.substr(0, std::min(end, kMaxErrorLine - std::min(line.size(), kMaxErrorLine))));
    if (end != std::string_view::npos) post();
  }
  // End of file without a newline still posts what came, perhaps an empty text, so startXray()
  // learns of an early exit at once and does not wait out its deadline.
  if (!answered) post();
  ::close(fd);
}

void XrayTunnel::waitExit() {
  // Waited for without reaping first, so that kill() cannot signal a process that reused the id.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  int status = 0;
  {
    // Marking the exit and reaping happen under one lock, the same that kill() holds while it
    // signals. The process is already dead here, so waitpid() does not keep the lock for long.
    std::lock_guard lock(_mu);
    _exited = true;
    while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    _exitErr = exitResult(status);
  }
  // Fired after the lock is released and the exit stored; firing earlier would let a caller of
  // exit() find nothing and take it for exit code 0.
  _done.fire();
}

// May be called repeatedly: the -1 keeps a second call from closing a descriptor number that has
// since been given to something else.
void XrayTunnel::closeInput() {
  std::lock_guard lock(_mu);
  if (_input >= 0) ::close(_input);
  _input = -1;
}

std::optional<Error> XrayTunnel::exit() {
  std::lock_guard lock(_mu);
  return _exitErr;
}

// closeInput() takes _mu, so it runs before the lock below. The wait comes after that lock is
// released, since waitExit() needs it to store the exit.
void XrayTunnel::kill() {
  closeInput();
  {
    std::lock_guard lock(_mu);
    if (!_exited) ::kill(_pid, SIGKILL);
  }
  if (!waitDone(Settings::timing().xrayKill)) logf("xray worker {} didn't exit after kill", _pid);
}

bool XrayTunnel::waitDone(Duration span) {
  return _done.waitFor(span);
}

std::optional<std::string> XrayTunnel::waitAnswer(Duration span) {
  const bool came = _clock.waitFor(span, [this] {
    std::lock_guard lock(_mu);
    return _answer.has_value();
  });
  std::lock_guard lock(_mu);
  if (!came) return std::nullopt;
  return _answer;
}

// Makes the pipe non-blocking so that a worker that doesn't read cannot hold the caller past the
// deadline. The input stays open afterwards, because closing it means stop; the newline marks the
// document's end. The descriptor is used outside the lock, so stop() and kill() must not run
// meanwhile.
Status XrayTunnel::writeDocument(const std::string& document, SteadyTime deadline) {
  int fd = -1;
  {
    std::lock_guard lock(_mu);
    fd = _input;
  }
  if (fd < 0) return Error("input closed");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Error::fromErrno(errno);
  const std::string line = document + "\n";
  std::string_view rest = line;
  while (true) {
    // A partial write just shortens `rest`, and the next round goes on from there. Only a full
    // pipe (EAGAIN) is worth another try; an error such as EPIPE from a worker that is gone ends
    // the call.
    rest.remove_prefix(writeAll(fd, rest));
    if (rest.empty()) return {};
    if (errno != EAGAIN) return Error::fromErrno(errno);
    if (_clock.now() >= deadline) {
      return Error(fmt::format(
          "config not taken in {} s",
          std::chrono::duration_cast<std::chrono::seconds>(Settings::timing().xrayAnswer).count()));
    }
    // The worker reads slowly: wait for room, looking at the service clock's deadline now and then.
    pollfd room{fd, POLLOUT, 0};
    ::poll(&room, 1, 100);
  }
}

// Starts the grace period that alive() allows for the adapter to appear.
void XrayTunnel::markStarted() {
  std::lock_guard lock(_mu);
  _started = _clock.now();
}

bool XrayTunnel::alive() {
  if (_done.fired()) {
    logf("xray worker exited by itself: {}", errorText(exit()));
    return false;
  }
  std::optional<SteadyTime> started;
  {
    std::lock_guard lock(_mu);
    started = _started;
  }
  // The adapter may be missing for a while after the start, so only the worker's exit counts as
  // failure in this span. Later, or if markStarted() was never called, a missing adapter means the
  // tunnel is not alive.
  if (started && _clock.now() - *started < Settings::timing().xrayAdapterGrace) return true;
  return adapterLUID(_stack).has_value();
}

std::string XrayTunnel::health() {
  return fmt::format("xray (worker {}), {}", _pid, adapterHealth(_stack));
}

// Gives the worker the chance to end by itself on the closed input, and kills it only when
// xrayStop has passed.
void XrayTunnel::stop() {
  closeInput();
  if (!waitDone(Settings::timing().xrayStop)) {
    logf("xray worker {} didn't stop in 5 s: killing it", _pid);
    kill();
  }
  logf("xray down (worker exit: {})", errorText(exit()));
}

Traffic XrayTunnel::traffic() {
  return adapterTraffic(_stack);
}

Result<std::shared_ptr<XrayTunnel>> startXray(const std::string& config, NetStack& stack,
                                              const std::string& program) {
  // A worker that is already gone must cost the write an error, not the service its life.
  static std::once_flag ignorePipeSignal;
  std::call_once(ignorePipeSignal, [] { std::signal(SIGPIPE, SIG_IGN); });
  Clock& clock = serviceClock();
  const SteadyTime begun = clock.now();
  auto document = buildXrayConfig(config, resolveLogged);
  if (!document) return document.error();
  logBlock("xray config", summarizeConfig(document.value()));

  std::string path = program;
  if (path.empty()) {
    auto own = ownProgram();
    if (!own) return own.error();
    path = own.value();
  }

  Pipe pipes[3];
  for (Pipe& pipe : pipes) {
    auto made = makePipe();
    if (!made) {
      // If the second pipe fails, the first is closed here and the untouched ones, still at -1,
      // are skipped.
      for (Pipe& other : pipes)
        other.closeBoth();
      return made.error();
    }
    pipe = made.value();
  }
  // Standard streams only: every other descriptor of the service stays behind, and the child starts
  // with default signal handling and an empty mask whatever the service's threads block.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry close-on-exec, so the three streams survive the exec
  // while the original ends do not.
  posix_spawn_file_actions_adddup2(&actions, pipes[0].read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipes[1].write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipes[2].write, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Ignored signals stay ignored across an exec; without this reset the worker would inherit the
  // SIGPIPE setting made above.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string argument = "xray-worker";
  char* argv[] = {path.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipes[0].read);
  ::close(pipes[1].write);
  ::close(pipes[2].write);
  // posix_spawn() returns the error number itself. The child's ends are closed by now in either
  // case: a write end kept here would hide the worker's end of file from the readers.
  if (spawned != 0) {
    ::close(pipes[0].write);
    ::close(pipes[1].read);
    ::close(pipes[2].read);
    return wrap("xray worker", Error::fromErrno(spawned));
  }

  const Timing timing = Settings::timing();
  // One deadline covers both the write and the answer: if xrayAnswer were 20 s and the write took
  // 3, the answer would have 17 left.
  const SteadyTime deadline = clock.now() + timing.xrayAnswer;
  auto tunnel = std::make_shared<XrayTunnel>(pid, pipes[0].write, pipes[1].read, pipes[2].read, stack,
                                             documentSecrets(document.value()));
  if (auto written = tunnel->writeDocument(document.value(), deadline); !written) {
    tunnel->kill();
    return wrap("xray worker", written.error());
  }
  const auto answer = tunnel->waitAnswer(deadline - clock.now());
  if (!answer) {
    tunnel->kill();
    return Error(fmt::format("xray worker: no answer in {} s",
                             std::chrono::duration_cast<std::chrono::seconds>(timing.xrayAnswer).count()));
  }
  if (*answer == "ok") {
    tunnel->markStarted();
    logf("xray up in {} ms (worker pid {}, core log: xray.log, level {})",
         wholeMilliseconds(clock.now() - begun), pid, kXrayLogLevel);
    return tunnel;
  }
  // Killing also waits for the exit, so the exit() below normally has the worker's status to
  // report, including that of a worker that had already ended by itself.
  tunnel->kill();
  const std::vector<std::string> secrets = documentSecrets(document.value());
  // An "error " line is the worker's own report, and the prefix of 6 characters is dropped. Other
  // text, or none, is quoted together with the exit. Both are scrubbed, as they may repeat parts
  // of the document.
  if (answer->starts_with("error ")) return Error("xray: " + scrubSecrets(answer->substr(6), secrets));
  return Error(fmt::format("xray worker quit: {} {}", quote(scrubSecrets(*answer, secrets)),
                           errorText(tunnel->exit())));
}

// An absent "config" becomes an empty text, which goes through the same decoding and error path as
// a bad one.
Result<std::shared_ptr<Tunnel>> startXrayTunnel(const PipeRequest& request) {
  auto started = startXray(request.config.value_or(std::string()), systemNetStack());
  if (!started) return started.error();
  return std::shared_ptr<Tunnel>(std::move(started).value());
}

}  // namespace brenvik

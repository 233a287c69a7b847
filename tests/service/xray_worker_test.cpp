/*
 * Tests the xray-worker command as a process of its own: a document goes in on standard input, one
 * answer line comes back on standard output, and messages appear on standard error. runWorker
 * covers a run without any exchange, while Worker keeps the pipes open so that a test can inspect
 * the simulated adapter while the engine runs. The end of input is what stops the worker, so a
 * test writes, reads the answer and only then calls finish().
 */
#include "service/xray_worker.h"

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "service/net/adapters.h"
#include "tests/service/sim_network_fixture.h"

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the worker the
// test's environment.
extern char** environ;

namespace brenvik {
namespace {

// Runs "brenvik xray-worker" with `input` on its standard input; its exit code and standard error.
std::pair<int, std::string> runWorker(const std::string& input) {
  int in[2], err[2];
  // O_CLOEXEC keeps the original descriptors out of the worker; only the dup2 copies on 0 and 2
  // survive. A worker that inherited in[1] would hold its own input open and never see its end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {-1, "pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::string program = BRENVIK_PATH, argument = "xray-worker";
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(err[1]);
  if (spawned != 0) return {-1, "spawn"};
  // The "!" uses the result, as GCC still warns about an ignored one after a plain cast to void.
  if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  std::string text;
  char buffer[4096];
  // Reads to the end before waiting for the exit: the other way round, a worker with a full error
  // pipe and this process would wait for each other.
  for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// "brenvik xray-worker" with its three standard streams held by the test.
class Worker {
public:
  Worker() {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string program = BRENVIK_PATH, argument = "xray-worker";
    char* argv[] = {program.data(), argument.data(), nullptr};
    if (posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    _in = in[1];
    _out = out[0];
    _err = err[0];
  }
  ~Worker() {
    closeInput();
    // finish() leaves -1 here, and kill(-1) would signal every process this user may signal.
    if (_pid > 0) {
      ::kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
    ::close(_out);
    ::close(_err);
  }
  void write(const std::string& bytes) {
    // One write has to take everything, so keep documents below a pipe's capacity. A failed ASSERT
    // leaves only this function, not the test.
    ASSERT_EQ(::write(_in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeInput() {
    if (_in >= 0) ::close(_in);
    // Makes a second call harmless: finish() and the destructor both close the input.
    _in = -1;
  }
  // Standard output up to its first "\n" (included).
  std::string readAnswer() {
    std::string text;
    char c = 0;
    // Reads byte by byte so that nothing after the line break is consumed. If the stream ends
    // first, the text so far is returned, possibly empty.
    while (::read(_out, &c, 1) == 1) {
      text += c;
      if (c == '\n') break;
    }
    return text;
  }
  // Closes the input and waits for the exit: the exit code and all of standard error.
  std::pair<int, std::string> finish() {
    // Must come first, because the worker keeps standard error open until its input ends and the
    // loop below would not finish.
    closeInput();
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(_err, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    waitpid(_pid, &status, 0);
    // Already reaped, so the destructor must not signal a pid that may since belong to another
    // process.
    _pid = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
  }

private:
  pid_t _pid = -1;
  int _in = -1, _out = -1, _err = -1;
};

// Written without line breaks, since the worker takes one line as its document. The mtu of 1400 is
// looked for on the adapter.
const char* const kEngineDocument =
    R"({"inbounds":[{"tag":"tun","protocol":"tun","settings":{"name":"Zelmor","desc":"Zelmor VPN","mtu":1400,)"
    R"("gateway":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"dns":["1.1.1.1"],)"
    R"("autoSystemRoutingTable":["0.0.0.0/0","::/0"]}}],"outbounds":[{"protocol":"freedom"}]})";

class XrayWorkerTest : public testing::SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    std::filesystem::create_directories(simDir());
  }
};

TEST_F(XrayWorkerTest, NoInputIsNoConfig) {
  const auto [code, errors] = runWorker("");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(errors, "no config: EOF\n");
}

TEST_F(XrayWorkerTest, RunsTheEngineUntilItsInputEnds) {
  Worker worker;
  // The line break completes the document while the input stays open, so the worker can answer and
  // keep running.
  worker.write(std::string(kEngineDocument) + "\n");
  EXPECT_EQ(worker.readAnswer(), "ok\n");
  const auto luid = adapterLUID(network);
  ASSERT_TRUE(luid.has_value());
  EXPECT_EQ(network.interfaceRow(*luid).value().mtu, 1400u);
  std::vector<std::string> addresses;
  for (const auto& address : network.unicastAddresses(std::nullopt).value()) {
    if (address.luid == *luid) addresses.push_back(address.address.toString());
  }
  EXPECT_EQ(addresses, (std::vector<std::string>{"172.19.0.1/30", "fdfe:dcba:9876::1/126"}));
  const auto [code, errors] = worker.finish();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "stdin closed: closing the core\n");
  EXPECT_FALSE(adapterLUID(network).has_value());
}

TEST_F(XrayWorkerTest, AnEngineErrorIsAnsweredOnOneLine) {
  Worker worker;
  // The last line of the stream counts without its "\n".
  worker.write(R"({"inbounds":[],"outbounds":[{"protocol":"freedom"}]})");
  worker.closeInput();
  // The answer also tells the kinds apart: "ok" or "error " with the reason.
  EXPECT_EQ(worker.readAnswer(), "error failed to build inbound config > no tun inbound\n");
  // An engine error is told by the answer, not the exit code, which stays 0; missing input gives
  // 1.
  EXPECT_EQ(worker.finish().first, 0);
}

}  // namespace
}  // namespace brenvik

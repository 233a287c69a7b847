/*
 * Drives startXray with real worker processes on the simulated network, from the start through
 * health and traffic to the stop. A test that needs special engine behaviour writes it as JSON
 * with world() before it calls start(), then compares the tunnel's answers, the adapters, the log
 * and the process table. Tests of time limits install a ManualClock and move it by hand, which
 * spares them the real 5, 10 or 30 seconds. That clock is shared by the whole process, so TearDown
 * takes it out again.
 */
#include "service/xray.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "service/common/clock.h"
#include "service/net/adapters.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// There is no inbound, DNS or route here, so the adapter, servers and routes that the tests find
// come from what startXray adds. The id is a marker to search the logs for.
const char* const kDocument = R"({"outbounds": [
  {"tag": "exit", "protocol": "vless",
   "settings": {"vnext": [{"address": "192.0.2.10", "port": 443, "users": [{"id": "SECRET-UUID-1234"}]}]}},
  {"tag": "direct", "protocol": "freedom"}]})";

// True only once the process is reaped: a zombie still answers signal 0, and any error other than
// ESRCH counts as still there.
bool processGone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The processes this test has started, from the system's process table.
std::set<pid_t> childProcesses() {
  std::set<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the all-digit entries of /proc are processes; this skips names such as "self".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or ")", so the last ")"
    // ends it. From "42 (a) b) S 7" the text two characters on is "S 7": state S, parent 7. A
    // process that vanished since the listing gives an empty line and is skipped.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // Zombies are listed too, so an empty set means that every child was reaped, not just ended.
    if (parent == ::getpid()) children.insert(std::stoi(name));
  }
  return children;
}

class XrayTest : public testing::SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    std::filesystem::create_directories(simDir());
  }
  void TearDown() override {
    // A test's ManualClock is a local that no longer exists here, so the shared pointer must not
    // go on naming it.
    setServiceClock(nullptr);
    SimNetworkFixture::TearDown();
  }

  // The worker is another process and gets its behaviour through this file, so call it before
  // start().
  void world(const json& value) { testing::writeFileText(simDir() + "/xray-engine.json", value.dump()); }

  Result<std::shared_ptr<XrayTunnel>> start(const std::string& document = kDocument) {
    return startXray(document, network, BRENVIK_PATH);
  }

  // Compares whole messages; a part of a message does not count.
  bool logged(const std::string& text) {
    const auto messages = logMessages();
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }
};

TEST_F(XrayTest, AHealthyWorkerRunsTheEngineUntilItIsStopped) {
  // The stderr note repeats the id from kDocument, to show that lines passed on from the worker
  // are redacted as well.
  world({{"traffic", {{"received", 7000}, {"sent", 3000}}},
         {"stderr", "note: user SECRET-UUID-1234 set up\n"}});
  auto started = start();
  ASSERT_TRUE(started.ok()) << started.error().message();
  auto tunnel = started.value();
  const pid_t pid = tunnel->pid();

  const auto luid = adapterLUID(network);
  ASSERT_TRUE(luid.has_value());
  EXPECT_EQ(network.dnsServers(*luid).value(),
            (std::vector<IpAddress>{*IpAddress::parse("1.1.1.1"), *IpAddress::parse("8.8.8.8")}));
  std::vector<std::string> routes;
  // Going through v4 before v6 fixes the order of the expected list, and the luid test leaves out
  // the routes of other adapters.
  for (const Family family : {Family::v4, Family::v6}) {
    for (const auto& route : network.routes(family).value()) {
      if (route.luid == *luid) routes.push_back(route.destination.toString());
    }
  }
  EXPECT_EQ(routes, (std::vector<std::string>{"0.0.0.0/0", "::/0"}));
  EXPECT_TRUE(tunnel->alive());
  EXPECT_EQ(tunnel->health(), fmt::format("xray (worker {}), adapter up mtu 1500", pid));
  EXPECT_EQ(tunnel->traffic().received, 7000u);
  EXPECT_EQ(tunnel->traffic().sent, 3000u);

  // stop() returns only when all is over: straight after it the adapter is gone and the worker
  // reaped. An empty exit() stands for status 0.
  tunnel->stop();
  EXPECT_FALSE(tunnel->exit().has_value());
  EXPECT_FALSE(adapterLUID(network).has_value());
  EXPECT_TRUE(processGone(pid));
  tunnel.reset();  // the readers have logged everything once it is gone

  const auto messages = logMessages();
  EXPECT_THAT(messages, Contains("── xray config"));
  EXPECT_THAT(messages, Contains("   outbound exit: vless 192.0.2.10:443"));
  EXPECT_THAT(messages,
              Contains(::testing::MatchesRegex(fmt::format(
                  R"(xray up in [0-9]+ ms \(worker pid {}, core log: xray.log, level warning\))", pid))));
  EXPECT_THAT(messages, Contains(fmt::format("xray worker {}: stdin closed: closing the core", pid)));
  EXPECT_THAT(messages, Contains("xray down (worker exit: <nil>)"));
  EXPECT_THAT(messages, Contains(fmt::format("xray worker {}: note: user [redacted] set up", pid)));
  EXPECT_THAT(logText(), Not(HasSubstr("SECRET-UUID-1234")));
}

TEST_F(XrayTest, AnswerTable) {
  struct Case {
    json world;
    std::string error;  // empty: the start succeeds
  };
  // The worker's first output line decides. "ok" succeeds even with blanks and "\r" behind it, and
  // then "fail" plays no part. An engine error gets the prefix "xray: " with its line break made a
  // space. Anything else, or no output, is a worker that quit: its text is quoted, with a tab
  // shown as \t, and followed by the exit status.
  const Case cases[] = {
      {{{"stdout", "ok  \r\n"}, {"fail", "not reached"}}, ""},
      {{{"fail", "a\nb"}}, "xray: a b"},
      {{{"fail", "failed to build outbound config\n> user SECRET-UUID-1234 refused"}},
       "xray: failed to build outbound config > user [redacted] refused"},
      {{{"exitCode", 1}}, "xray worker quit: \"\" exit status 1"},
      // Without a "\n" the text is read at the end of the stream, once the worker has exited.
      {{{"stdout", "hello\tthere"}, {"exitCode", 3}}, "xray worker quit: \"hello\\tthere\" exit status 3"},
  };
  for (const auto& c : cases) {
    world(c.world);
    auto started = start();
    if (c.error.empty()) {
      ASSERT_TRUE(started.ok()) << c.world.dump() << ": " << started.error().message();
      // Ends this worker and its adapter before the next case starts its own.
      started.value()->stop();
      continue;
    }
    ASSERT_FALSE(started.ok()) << c.world.dump();
    EXPECT_EQ(started.error().message(), c.error);
    EXPECT_FALSE(adapterLUID(network).has_value());
  }
  EXPECT_TRUE(childProcesses().empty());
  // The engine wrote its own error into the document's error log.
  EXPECT_THAT(logText("xray.log"), HasSubstr("[Error] a\nb"));
}

TEST_F(XrayTest, ALongErrorLineIsCutAndTheStreamKeepsBeingRead) {
  // 3145728 bytes on one line against a limit of 1048576: the log keeps the first third. A reader
  // that stopped at the limit would leave the worker blocked on a full pipe.
  world({{"stderrBytes", 3 * 1024 * 1024}});
  auto started = start();
  ASSERT_TRUE(started.ok()) << started.error().message();
  const pid_t pid = started.value()->pid();
  started.value()->stop();
  // Putting an error in its place lets go of the tunnel before the log is read.
  started = Error("released");
  const auto messages = logMessages();
  EXPECT_THAT(messages, Contains(fmt::format("xray worker {}: {} [line cut at 1048576 bytes]", pid,
                                             std::string(1024 * 1024, 'e'))));
  // This line follows the long one on the same stream, so its arrival shows that the rest was read
  // and dropped.
  EXPECT_THAT(messages, Contains(fmt::format("xray worker {}: stdin closed: closing the core", pid)));
}

TEST_F(XrayTest, SilencePastTheAnswerTimeKillsAndReapsTheWorker) {
  world({{"hang", true}});
  ManualClock clock;
  setServiceClock(&clock);
  // Stays empty until start() returns on the other thread.
  std::optional<Result<std::shared_ptr<XrayTunnel>>> result;
  std::thread starting([&] { result = start(); });
  // The clock may move only once start() is waiting on it, or the 30 s would not be counted from a
  // known moment.
  clock.waitForWaiters(1);
  // A failed start hands out no tunnel to ask for a pid, so it is taken from the process table
  // while the worker still runs.
  const auto children = childProcesses();
  ASSERT_EQ(children.size(), 1u);
  // 29 s is one short of the limit and must bring no result; the further second makes it 30.
  clock.advance(std::chrono::seconds(29));
  EXPECT_FALSE(result.has_value());
  clock.advance(std::chrono::seconds(1));
  starting.join();
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().message(), "xray worker: no answer in 30 s");
  EXPECT_TRUE(processGone(*children.begin()));
}

TEST_F(XrayTest, AWorkerThatIgnoresItsInputIsKilledAfterFiveSeconds) {
  world({{"ignoreInput", true}});
  ManualClock clock;
  setServiceClock(&clock);
  auto started = start();
  ASSERT_TRUE(started.ok()) << started.error().message();
  auto tunnel = started.value();
  // stop() blocks until the worker is gone, so it needs its own thread while this one moves the
  // clock.
  std::thread stopping([&] { tunnel->stop(); });
  clock.waitForWaiters(1);
  clock.advance(std::chrono::seconds(5));
  stopping.join();
  EXPECT_EQ(errorText(tunnel->exit()), "signal: killed");
  EXPECT_TRUE(logged(fmt::format("xray worker {} didn't stop in 5 s: killing it", tunnel->pid())));
  EXPECT_TRUE(logged("xray down (worker exit: signal: killed)"));
  EXPECT_TRUE(processGone(tunnel->pid()));
  EXPECT_FALSE(adapterLUID(network).has_value());  // it went with its process
}

TEST_F(XrayTest, AliveWhileNewThenWhileTheAdapterExists) {
  ManualClock clock;
  setServiceClock(&clock);
  auto started = start();
  ASSERT_TRUE(started.ok()) << started.error().message();
  auto tunnel = started.value();
  // Removed without the tunnel's knowledge. In its first 10 s a tunnel counts as alive even
  // without an adapter.
  ASSERT_TRUE(network.removeInterface(*adapterLUID(network)).ok());
  EXPECT_TRUE(tunnel->alive());
  clock.advance(std::chrono::seconds(10));
  EXPECT_FALSE(tunnel->alive());
  // The adapter is looked up afresh on each call, so a new one called Zelmor makes the tunnel
  // alive again.
  ASSERT_TRUE(network.createAdapter("Zelmor", "again", 1500).ok());
  EXPECT_TRUE(tunnel->alive());

  ::kill(tunnel->pid(), SIGKILL);
  // The kill bypasses stop(), so the tunnel has to notice the exit by itself, which the log then
  // words differently from a stop.
  ASSERT_TRUE(tunnel->waitDone(std::chrono::hours(1)));
  EXPECT_FALSE(tunnel->alive());
  EXPECT_TRUE(logged("xray worker exited by itself: signal: killed"));
}

TEST_F(XrayTest, TheWorkerGetsOnlyItsStandardStreamsAndItsRealPath) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec: only the spawn keeps it back
  ASSERT_GE(leaked, 0);
  auto started = start();
  ::close(leaked);
  ASSERT_TRUE(started.ok()) << started.error().message();
  auto tunnel = started.value();
  std::set<std::string> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", tunnel->pid())))
    descriptors.insert(entry.path().filename());
  // A descriptor that got through the spawn would show up here as a further name.
  EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"}));
  // The kernel ends each argument with a NUL byte, hence the explicit '\0' after both.
  EXPECT_EQ(testing::readFileText(fmt::format("/proc/{}/cmdline", tunnel->pid())),
            std::string(BRENVIK_PATH) + '\0' + "xray-worker" + '\0');
  tunnel->stop();
}

TEST_F(XrayTest, WritingToAWorkerThatHasGoneIsAnErrorNotASignal) {
  // Far more than a pipe holds, to a program that reads nothing and exits.
  json document = json::parse(kDocument);
  // Each entry takes 12 bytes with quotes and comma, so 20000 make about 240000, well above the
  // 65536 a Linux pipe holds by default. The write cannot finish before the program exits.
  document["dns"]["servers"] = json::array();
  for (int i = 0; i < 20000; ++i)
    document["dns"]["servers"].push_back("192.0.2.1");
  const auto started = startXray(document.dump(), network, "/bin/true");
  ASSERT_FALSE(started.ok());
  // Only the prefix is fixed; the reason after it is left open.
  EXPECT_THAT(started.error().message(), StartsWith("xray worker: "));
  EXPECT_TRUE(childProcesses().empty());
}

TEST_F(XrayTest, ARejectedDocumentStartsNoWorker) {
  const auto started = start(R"({"outbounds": [{"protocol": "vmess"}]})");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message(), "config: outbound vmess not allowed");
  // The check of the document comes before the spawn, so there is nothing to clean up.
  EXPECT_TRUE(childProcesses().empty());
}

// exitResult takes the raw wait status: the exit code sits in the second byte, so 1 << 8 is exit
// 1, and a signal number sits in the low bits.
TEST_F(XrayTest, ExitTexts) {
  EXPECT_FALSE(exitResult(0).has_value());
  EXPECT_EQ(errorText(exitResult(1 << 8)), "exit status 1");
  EXPECT_EQ(errorText(exitResult(SIGKILL)), "signal: killed");
  EXPECT_EQ(errorText(exitResult(SIGTERM)), "signal: terminated");
}

}  // namespace
}  // namespace brenvik

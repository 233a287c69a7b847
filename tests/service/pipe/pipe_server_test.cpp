/*
 * Runs a real PipeServer in the test process and talks to it over its socket, comparing answers
 * and log lines word for word. The fixture supplies the server, its log and a clock that moves
 * only by hand; startKind decides what a start request yields, so a test can make it fail or
 * throw. A test sets up its environment, calls startPipe, and then drives one or more clients
 * whose ask sends a line and waits for the answer. Because of that wait, the log can be compared
 * in order after the last answer. The peer tests at the end connect from a child process under
 * another user and need root.
 */
#include "service/pipe/pipe_server.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include "service/common/log.h"
#include "service/common/settings.h"
#include "tests/service/server_test_support.h"

namespace brenvik {
namespace {

using testing::PipeTestClient;
using Lines = std::vector<std::string>;

// The manual clock makes timings exact: requests log "(0 ms)" and a tunnel's "since" is a fixed
// number. Without it the word-for-word comparisons would depend on the speed of the machine.
class PipeServerTest : public testing::PipeServerFixture {
protected:
  void SetUp() override {
    // The base fixture is set up first, then the clock is swapped, and both happen before any test
    // calls startPipe.
    PipeServerFixture::SetUp();
    useManualClock();
  }
  // The request log and the notes, in order.
  Lines requestLines() const {
    Lines kept;
    // U+2500 is the dash that opens headings such as the one before a stack, so messages with it
    // are asked to be left out. The prefix check then keeps only requests and notes, which leaves
    // connection lines out of the comparison.
    for (const std::string& line : logMessagesWithout("\u2500"))
      if (line.rfind("request ", 0) == 0 || line.rfind("app: ", 0) == 0) kept.push_back(line);
    return kept;
  }
  Lines pipeLines() const {
    Lines kept;
    for (const std::string& line : logMessagesWithout("\u2500"))
      if (line.rfind("pipe: ", 0) == 0) kept.push_back(line);
    return kept;
  }
};

// Two kinds of failure are told apart. A line that does not decode has no id to answer with and
// leaves no request line in the log. A line that decodes but names no known method is answered
// with its id, 0 if none was given, and is logged.
TEST_F(PipeServerTest, LinesThatAreNoRequestGetBadRequestAndTheConnectionGoesOn) {
  startPipe();
  PipeTestClient client(pipe());
  const std::pair<std::string, std::string> table[] = {
      {"", R"({"error":"bad request"})"},
      {"   ", R"({"error":"bad request"})"},
      {"[1,2]", R"({"error":"bad request"})"},
      {R"({"id":"7","method":"version"})", R"({"error":"bad request"})"},
      {R"({"id":1.5,"method":"version"})", R"({"error":"bad request"})"},
      {"{\"id\":", R"({"error":"bad request"})"},
      {R"({"id":3})", R"({"error":"unknown method","id":3})"},
      {R"({"id":4,"method":"Status"})", R"({"error":"unknown method","id":4})"},
      {"null", R"({"error":"unknown method","id":0})"},
      {R"({"ID":5,"Method":"version"})", R"({"id":5,"version":"2.5.0"})"},
  };
  for (const auto& [request, answer] : table)
    EXPECT_EQ(client.ask(request), answer) << request;
  // Only three of the ten lines appear: those with id 3, with "Status" and with null. Method names
  // keep their case, so "Status" is unknown. The version request succeeded and is not logged.
  EXPECT_EQ(requestLines(),
            (Lines{"request : ERROR unknown method (0 ms)", "request Status: ERROR unknown method (0 ms)",
                   "request : ERROR unknown method (0 ms)"}));
}

// Requests are cut at newlines, not at the bounds of writes. One write may hold two requests,
// which are answered in order, and one request may arrive in pieces.
TEST_F(PipeServerTest, FramingOfRequestLines) {
  startPipe();
  PipeTestClient client(pipe());
  client.send("{\"id\":1,\"method\":\"version\"}\n{\"id\":2,\"method\":\"version\"}\n");  // one write
  EXPECT_EQ(client.readLine(), R"({"id":1,"version":"2.5.0"})");
  EXPECT_EQ(client.readLine(), R"({"id":2,"version":"2.5.0"})");
  client.send("{\"id\":3,\"method\":\"ver");  // one request in two writes, ending in CRLF
  client.send("sion\"}\r\n");
  EXPECT_EQ(client.readLine(), R"({"id":3,"version":"2.5.0"})");
  client.send("{\"id\":4,\"method\":\"version\"}");  // the last line of the stream has no "\n"
  // Only the sending side is closed. The server takes the end of the stream as the end of the last
  // line, and its answer can still be read.
  client.finishWriting();
  EXPECT_EQ(client.readLine(), R"({"id":4,"version":"2.5.0"})");
  EXPECT_TRUE(client.atEnd());
}

TEST_F(PipeServerTest, AnOversizedLineIsAnsweredAndEndsTheConnection) {
  startPipe();
  {
    PipeTestClient client(pipe());
    EXPECT_EQ(client.ask(R"({"id":1,"method":"version"})"), R"({"id":1,"version":"2.5.0"})");
    // 2 MiB without an end: the answer comes before the whole line has been sent.
    const std::string big(LineReader::kMaxLine, 'x');
    // A line may have at most kMaxLine bytes with its "\n". These kMaxLine bytes hold no newline,
    // so the limit is passed already and the server answers without waiting for more.
    client.send(big);
    EXPECT_EQ(client.readLine(), R"({"error":"bad request"})");
    // The connection ends because the rest of an oversized line could not be told from a new
    // request.
    EXPECT_TRUE(client.atEnd());
  }
  {
    // A line of exactly 1 MiB with its "\n" still fits.
    PipeTestClient client(pipe());
    std::string line = R"({"id":2,"method":"note","note":")";
    // The 3 bytes held back are the closing quote, the brace and the "\n" that ask adds, which
    // brings the line to exactly kMaxLine.
    line += std::string(LineReader::kMaxLine - line.size() - 3, 'n');
    line += "\"}";
    EXPECT_EQ(client.ask(line), R"({"id":2,"ok":true})");
  }
  // Stopping first makes sure that both disconnect lines are in the log before it is counted.
  stopPipe();  // waits for every connection's end
  EXPECT_EQ(server->diagState().clients, 0);
  const Lines pipe = pipeLines();
  // Four lines are two connections with a connect and a disconnect each. The pid in them is the
  // test's own, since the clients live in this process.
  ASSERT_EQ(pipe.size(), 4u);  // the connection that wakes the accept loop at the end is not logged
  EXPECT_EQ(pipe[0].rfind("pipe: app connected (pid ", 0), 0u);
  EXPECT_EQ(pipe[0].substr(pipe[0].size() - 9), ", 1 open)");
  EXPECT_EQ(pipe[1], "pipe: app disconnected (pid " + std::to_string(getpid()) + ")");
}

// The limit is on connections open at the same time. A refused client must leave the served ones
// alone, must not be counted, and must not fill the log: one busy line covers a whole burst.
TEST_F(PipeServerTest, AtMost255ClientsAreServedAndOneMoreIsClosedUnanswered) {
  startPipe();
  const std::string version = R"({"id":1,"method":"version"})";
  const std::string answer = R"({"id":1,"version":"2.5.0"})";
  std::vector<std::unique_ptr<PipeTestClient>> served;
  for (std::size_t n = 1; n <= PipeServer::kMaxConnections; ++n) {
    served.push_back(std::make_unique<PipeTestClient>(pipe()));
    // Waiting for each answer proves that the client has been taken on before the next one
    // connects, so the count is exact when number 256 arrives.
    ASSERT_EQ(served.back()->ask(version), answer) << "client " << n;
  }
  // 45 more: each is closed at once, without an answer, and none counts as a client.
  for (int n = 256; n <= 300; ++n) {
    PipeTestClient over(pipe());
    EXPECT_TRUE(over.atEnd()) << "client " << n;
  }
  // The refusals must not have disturbed a connection that was already served, so all 255 are
  // asked again.
  for (std::size_t n = 0; n < served.size(); ++n)
    EXPECT_EQ(served[n]->ask(version), answer) << "client " << n + 1;
  EXPECT_EQ(nlohmann::json::parse(served.back()->ask(R"({"id":2,"method":"diag"})"))["clients"], 255);
  const auto busyLines = [this] {
    Lines busy;
    for (const std::string& line : pipeLines())
      if (line.rfind("pipe: All pipe instances are busy.", 0) == 0) busy.push_back(line);
    return busy;
  };
  ASSERT_EQ(busyLines().size(), 1u) << "one line for the whole burst";
  EXPECT_EQ(busyLines()[0].rfind("pipe: All pipe instances are busy. (255 open; closing pid ", 0), 0u);

  // A connection that ended gives its place to the next client; the one after that is refused again,
  // in a burst of its own.
  served.front()->close();
  // The server notices a closed client on its own time. Connecting before the count has dropped to
  // 254 could still meet a full server and be refused.
  server->waitForClients(254);
  PipeTestClient next(pipe());
  EXPECT_EQ(next.ask(version), answer);
  EXPECT_EQ(server->diagState().clients, 255);
  PipeTestClient overAgain(pipe());
  EXPECT_TRUE(overAgain.atEnd());
  // Serving a client in between ended the first burst, so this refusal gets a busy line of its
  // own.
  EXPECT_EQ(busyLines().size(), 2u);
  const Lines pipe = pipeLines();
  // 255 first clients and the one that took the free place make 256. Refused clients get no "app
  // connected" line.
  EXPECT_EQ(std::count_if(pipe.begin(), pipe.end(),
                          [](const std::string& line) { return line.rfind("pipe: app connected", 0) == 0; }),
            256);
}

// Each step builds on the state left by the one before, so the order is part of the test. The
// start with id 4 turns the kill switch on, and the failed start with id 7 leaves it blocking
// although nothing is connected. The start with id 9 asks for no kill switch and lifts the block.
TEST_F(PipeServerTest, StateTableWithExactAnswers) {
  startPipe();
  bool fail = false;
  // The flag is captured by reference, so each step can switch the outcome without replacing the
  // function. When it is off, the fixture's own starter supplies the tunnel.
  startKind = [&](const PipeRequest&) -> Result<std::shared_ptr<Tunnel>> {
    if (fail) return Error("xray: handshake failed");
    return starter()();
  };
  PipeTestClient client(pipe());
  struct Step {
    bool failStart;
    std::string request;
    std::string answer;
  };
  const Step steps[] = {
      {false, R"({"id":1,"method":"status"})", R"({"id":1,"state":"disconnected"})"},
      {false, R"({"id":2,"method":"stop"})", R"({"id":2,"ok":true})"},
      {false, R"({"id":3,"method":"traffic"})", R"({"id":3,"rx":0,"tx":0})"},
      {false, R"({"id":4,"method":"start","killSwitch":true,"config":{}})", R"({"id":4,"ok":true})"},
      {false, R"({"id":5,"method":"status"})",
       R"({"blocking":true,"id":5,"since":1714557600000,"state":"connected"})"},
      {false, R"({"id":6,"method":"firewall"})", R"({"blocking":true,"id":6,"killSwitch":true,"lan":false})"},
      {true, R"({"id":7,"method":"startAwg","uapi":"x"})", R"({"error":"xray: handshake failed","id":7})"},
      {true, R"({"id":8,"method":"status"})",
       R"({"blocking":true,"error":"start","id":8,"state":"disconnected"})"},
      {false, R"({"id":9,"method":"startAwg","killSwitch":false})", R"({"id":9,"ok":true})"},
      {false, R"({"id":10,"method":"status"})", R"({"id":10,"since":1714557600000,"state":"connected"})"},
      {false, R"({"id":11,"method":"stop"})", R"({"id":11,"ok":true})"},
      {false, R"({"id":12,"method":"status"})", R"({"id":12,"state":"disconnected"})"},
  };
  for (const Step& step : steps) {
    // The flag is set before the request goes out, and ask returns only with the answer, so a
    // start never sees the value of another step.
    fail = step.failStart;
    EXPECT_EQ(client.ask(step.request), step.answer) << step.request;
  }
  // Successful status and traffic requests leave no line. A status is logged only when it shows an
  // error, and then with the short word "start" instead of the full message, which the failed
  // request has logged already.
  EXPECT_EQ(
      requestLines(),
      (Lines{"request stop: ok (0 ms)", "request start: ok (0 ms)", "request firewall: ok (0 ms)",
             "request startAwg: ERROR xray: handshake failed (0 ms)", "request status: ERROR start (0 ms)",
             "request startAwg: ok (0 ms)", "request stop: ok (0 ms)"}));
}

// A client polls status often, so repeating its error on each poll would flood the log. The memory
// is per failure and not per text: a second start that fails in the same way is logged again at
// the next status.
TEST_F(PipeServerTest, TheSameLastErrorIsLoggedOnceHoweverOftenStatusShowsIt) {
  startPipe();
  startKind = [](const PipeRequest&) -> Result<std::shared_ptr<Tunnel>> { return Error("no route"); };
  PipeTestClient client(pipe());
  EXPECT_EQ(client.ask(R"({"id":1,"method":"start"})"), R"({"error":"no route","id":1})");
  for (int poll = 0; poll < 5; ++poll)
    EXPECT_EQ(client.ask(R"({"id":2,"method":"status"})"),
              R"({"error":"start","id":2,"state":"disconnected"})");
  EXPECT_EQ(client.ask(R"({"id":3,"method":"start"})"), R"({"error":"no route","id":3})");  // a new failure
  EXPECT_EQ(client.ask(R"({"id":4,"method":"status"})"),
            R"({"error":"start","id":4,"state":"disconnected"})");
  EXPECT_EQ(requestLines(),
            (Lines{"request start: ERROR no route (0 ms)", "request status: ERROR start (0 ms)",
                   "request start: ERROR no route (0 ms)", "request status: ERROR start (0 ms)"}));
}

// Requests that a client polls (status, version, traffic, logs) leave no line when they succeed;
// note and diag do. A note with text gives two lines, the text and the request, while an empty
// note gives only the request.
TEST_F(PipeServerTest, RequestLogPolicy) {
  startPipe();
  PipeTestClient client(pipe());
  EXPECT_EQ(client.ask(R"({"id":1,"method":"status"})"), R"({"id":1,"state":"disconnected"})");
  EXPECT_EQ(client.ask(R"({"id":2,"method":"version"})"), R"({"id":2,"version":"2.5.0"})");
  EXPECT_EQ(client.ask(R"({"id":3,"method":"traffic"})"), R"({"id":3,"rx":0,"tx":0})");
  (void)client.ask(R"({"id":4,"method":"logs"})");
  // The \n is a JSON escape, so the server receives a real line end. It is written to the log as a
  // backslash and an "n", which keeps "fake line" from standing on a line of its own.
  EXPECT_EQ(client.ask(R"({"id":5,"method":"note","note":"user pressed connect\nfake line"})"),
            R"({"id":5,"ok":true})");
  EXPECT_EQ(client.ask(R"({"id":6,"method":"note"})"), R"({"id":6,"ok":true})");
  (void)client.ask(R"({"id":7,"method":"diag"})");
  EXPECT_EQ(requestLines(), (Lines{"app: user pressed connect\\nfake line", "request note: ok (0 ms)",
                                   "request note: ok (0 ms)", "request diag: ok (0 ms)"}));
}

// An exception is caught around the single request: the client gets its text as an "internal:"
// error with the right id, and the connection stays open. It also counts as a failed start, as the
// next status shows.
TEST_F(PipeServerTest, ACrashingMethodAnswersInternalAndTheConnectionIsStillServed) {
  startPipe();
  startKind = [](const PipeRequest&) -> Result<std::shared_ptr<Tunnel>> {
    throw std::runtime_error("index out of range");
  };
  PipeTestClient client(pipe());
  EXPECT_EQ(client.ask(R"({"id":1,"method":"start"})"), R"({"error":"internal: index out of range","id":1})");
  EXPECT_EQ(client.ask(R"({"id":2,"method":"status"})"),
            R"({"error":"start","id":2,"state":"disconnected"})");
  const Lines log = logMessages();
  const auto panic = std::find(log.begin(), log.end(), "PANIC in start: index out of range");
  ASSERT_NE(panic, log.end());
  // The stack heading has to follow the panic line directly, with no other message in between.
  EXPECT_EQ(*(panic + 1), "\u2500\u2500 stack");
  EXPECT_EQ(requestLines().back(), "request status: ERROR start (0 ms)");
  EXPECT_NE(std::find(log.begin(), log.end(), "request start: ERROR internal: index out of range (0 ms)"),
            log.end());
}

TEST_F(PipeServerTest, LogsAnswersTheTailsOfTheLogFilesThatExist) {
  startPipe();
  PipeTestClient client(pipe());
  EXPECT_EQ(client.ask(R"({"id":8,"method":"version"})"), R"({"id":8,"version":"2.5.0"})");
  std::filesystem::remove(logFolder() + "/tunnel.log");  // its lines now go to a file without a name
  // A file that does not exist is left out of the answer rather than sent as an empty text, so
  // "files" is an empty object here.
  EXPECT_EQ(client.ask(R"({"id":9,"method":"logs"})"), R"({"files":{},"id":9})");
  testing::writeFileText(logFolder() + "/xray.log", "engine <started> & \xff\n");
  testing::writeFileText(logFolder() + "/crash.log", "=== crash\n");
  // The byte FF is replaced by U+FFFD and the markup characters are escaped, so a log with
  // arbitrary bytes still gives one valid JSON line. The names come out sorted.
  EXPECT_EQ(client.ask(R"({"id":10,"method":"logs"})"),
            "{\"files\":{\"crash.log\":\"=== crash\\n\",\"xray.log\":\"engine \\u003cstarted\\u003e \\u0026 "
            "\xef\xbf\xbd\\n\"},\"id\":10}");
}

// The clock starts at 1714557600000 ms, which is 2024-05-01T10:00:00Z.
TEST_F(PipeServerTest, DiagShowsTheServerAndTheTunnel) {
  setenv("TZ", "UTC0", 1);
  // tzset makes the C library take up the new TZ. It is called again at the end, so later tests
  // get the machine's own zone back.
  tzset();
  startPipe();
  PipeTestClient client(pipe());
  PipeTestClient other(pipe());
  EXPECT_EQ(client.ask(R"({"id":1,"method":"start"})"), R"({"id":1,"ok":true})");
  {
    // The list of tunnels is shared with the server's threads, so it is read under its mutex.
    std::lock_guard lock(tunnelsMutex);
    tunnels.back()->received = 10;
    tunnels.back()->sent = 20;
  }
  manualClock->advance(std::chrono::milliseconds(61'900));
  const auto diag = nlohmann::json::parse(client.ask(R"({"id":2,"method":"diag"})"));
  EXPECT_EQ(diag["clients"], 2);
  // 61,900 ms are cut to whole seconds, not rounded, so the answer is 61 and not 62.
  EXPECT_EQ(diag["uptime_s"], 61);
  EXPECT_EQ(diag["state"], "connected");
  EXPECT_EQ(diag["last_error"], "");
  EXPECT_EQ(diag["version"], "2.5.0");
  EXPECT_EQ(diag["xray_log"], "warning");
  EXPECT_EQ(diag["log_dir"], logFolder());
  EXPECT_EQ(diag["firewall"].dump(), R"({"blocking":false,"killSwitch":false,"lan":false})");
  EXPECT_EQ(diag["tunnel"].dump(),
            R"({"health":"test tunnel ok","kind":"xray","rx":10,"since":"2024-05-01T10:00:00Z","tx":20})");
  EXPECT_NE(diag["network"].get<std::string>().find("Zelmor"), std::string::npos);
  EXPECT_EQ(diag["os"].get<std::string>().rfind("Linux ", 0), 0u);
  EXPECT_FALSE(diag["toolchain"].get<std::string>().empty());
  unsetenv("TZ");
  tzset();
}

// A client in a child process under another user: the child drops to `uid`, with `groups`, then asks
// for the version. Its exit code says what it saw: 0 answered, 1 closed without an answer, 2 the
// connection itself failed.
int askAsOtherUser(const std::string& path, uid_t uid, const std::vector<gid_t>& groups) {
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: after setuid the process no longer has the right to change its groups. If
    // any step fails, the child leaves with 3, so a client that is still root cannot pass for
    // another user.
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(3);
    auto connection = connectPipe(path);
    if (!connection) _exit(2);
    if (!connection.value().writeAll("{\"id\":1,\"method\":\"version\"}\n")) _exit(1);
    char buffer[256];
    auto got = connection.value().read(buffer, sizeof(buffer));
    // _exit ends the child without running exit handlers or the rest of the test program, which
    // belong to the parent.
    _exit(got && got.value() > 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which matches none of the expected codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PipePeerTest : public PipeServerTest {
protected:
  void SetUp() override {
    // The skip returns from SetUp before the base fixture has run, and the test body is then not
    // run either.
    if (geteuid() != 0) GTEST_SKIP() << "a client under another user needs root";
    PipeServerTest::SetUp();
    // The folders on the way must let another user reach the socket file.
    chmod(root().c_str(), 0711);
  }
};

constexpr uid_t kNobody = 65534;

TEST_F(PipePeerTest, AnotherUserIsRefusedAndLogged) {
  startPipe();
  chmod(pipe().c_str(), 0666);  // past the file's mode, the peer check still holds
  // The 1 shows that the connection was made and then closed without an answer. A 2 would mean
  // that the file's mode had stopped the client and the peer check was never reached.
  EXPECT_EQ(askAsOtherUser(pipe(), kNobody, {}), 1);
  const Lines pipe = pipeLines();
  // The refusal is the only pipe line: a refused peer is not announced as connected first.
  ASSERT_EQ(pipe.size(), 1u);
  EXPECT_TRUE(pipe[0].rfind("pipe: refused pid ", 0) == 0 && pipe[0].find(" uid 65534") != std::string::npos)
      << pipe[0];
}

TEST_F(PipePeerTest, MembersOfThePipeGroupMayConnect) {
  group* daemonGroup = getgrnam("daemon");
  if (daemonGroup == nullptr) GTEST_SKIP() << "no group daemon here";
  setenv("ZELMOR_PIPE_GROUP", "daemon", 1);
  // The settings have to be reset after the variable is set and before the server starts, so that
  // the group is read anew.
  Settings::resetForTesting();
  startPipe();
  struct stat info {};
  ASSERT_EQ(stat(pipe().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0660u);
  EXPECT_EQ(info.st_gid, daemonGroup->gr_gid);
  // The group is given only as a supplementary one, and both the file's mode and the peer check
  // have to accept it. The same user without it fails at the connect, which gives 2.
  EXPECT_EQ(askAsOtherUser(pipe(), kNobody, {daemonGroup->gr_gid}), 0);
  EXPECT_EQ(askAsOtherUser(pipe(), kNobody, {}), 2) << "the file's mode keeps others out";
}

// Listening must not take over a path that is in use. A second listener on a path with a live
// service gets an error and leaves the first one alone.
TEST_F(PipeServerTest, ALeftOverSocketIsReplacedButALiveServiceIsNot) {
  startPipe();
  PipeAccess access = PipeAccess::current();
  auto second = PipeListener::listen(pipe(), access);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(), "another service listens at " + pipe());
  stopPipe();
  testing::writeFileText(pipe(), "not a socket");
  auto onFile = PipeListener::listen(pipe(), access);
  ASSERT_FALSE(onFile.ok());
  // An ordinary file at the path is refused as well, and its content must survive the attempt:
  // listen may not delete something that is not a socket.
  EXPECT_EQ(testing::readFileText(pipe()), "not a socket");
}

}  // namespace
}  // namespace brenvik

// The proxy-engine tunnel end to end: `brenvik run` on the simulated machine, driven over its pipe.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "service/net/adapters.h"
#include "service/platform/sim/sim_network.h"
#include "tests/service/server_test_support.h"
#include "tests/service/service_test_env.h"
#include "tests/service/spawned_child.h"

namespace brenvik {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;

// The document in the shape the app builds for one VLESS hop without split tunnelling.
const char* const kAppDocument =
    R"({"log":{"loglevel":"warning","access":"none"},"dns":{"servers":["1.1.1.1","8.8.8.8"]},
"inbounds":[{"tag":"tun","protocol":"tun","settings":{"name":"tun0","mtu":1500},
"sniffing":{"enabled":true,"destOverride":["http","tls","quic"]}}],
"outbounds":[{"tag":"exit","protocol":"vless","settings":{"vnext":[{"address":"localhost","port":443,
"users":[{"id":"0b7c6d2e-run-test-user","encryption":"none","flow":"xtls-rprx-vision"}]}]},
"streamSettings":{"network":"raw","security":"reality","realitySettings":{"serverName":"www.example.com",
"publicKey":"RUNTESTPUBLICKEY","fingerprint":"chrome","shortId":"0a1b"}}},
{"tag":"direct","protocol":"freedom"},{"tag":"block","protocol":"blackhole"}],
"policy":{"levels":{"0":{"handshake":4,"uplinkOnly":1,"downlinkOnly":1}}},
"routing":{"domainStrategy":"AsIs","rules":[{"type":"field","ip":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16",
"169.254.0.0/16","127.0.0.0/8","fc00::/7","fe80::/10","::1/128"],"outboundTag":"block"},
{"type":"field","network":"tcp,udp","outboundTag":"exit"}]}})";

// Adds nothing to the shared environment. Each test starts its own service process and talks to it
// over a pipe path below root().
class XrayServiceTest : public testing::ServiceTestEnv {};

TEST_F(XrayServiceTest, StartStatusTrafficDiagAndStopThroughBrenvikRun) {
  std::filesystem::create_directories(simDir());
  // Written before the service starts, because the simulated engine takes its counters from this
  // file: 7000 received and 3000 sent come back below as rx and tx.
  testing::writeFileText(simDir() + "/xray-engine.json", R"({"traffic": {"received": 7000, "sent": 3000}})");
  const std::string path = root() + "/ZelmorTunnel";
  // The path can reach the service only through the environment, as its one argument is "run", so
  // this must come before the spawn.
  setenv("ZELMOR_PIPE", path.c_str(), 1);
  testing::SpawnedChild service(BRENVIK_PATH, {"run"});
  // Waiting for this line is what orders the two processes: the client below connects only once
  // the service says it is listening.
  ASSERT_THAT(service.readLine(), HasSubstr("listening on " + path));
  sim::SimNetwork network(simDir());
  pid_t worker = 0;
  {
    testing::PipeTestClient client(path);
    // The config travels as a string, not as a nested object: the parse and inner dump drop the
    // literal's line breaks, and the outer dump escapes its quotes.
    const json start = {{"id", 1}, {"method", "start"}, {"config", json::parse(kAppDocument).dump()}};
    EXPECT_EQ(client.ask(start.dump()), R"({"id":1,"ok":true})");
    EXPECT_EQ(json::parse(client.ask(R"({"id":2,"method":"status"})"))["state"], "connected");
    EXPECT_EQ(client.ask(R"({"id":3,"method":"traffic"})"), R"({"id":3,"rx":7000,"tx":3000})");

    const json diag = json::parse(client.ask(R"({"id":4,"method":"diag"})"));
    const std::string health = diag["tunnel"]["health"];
    std::smatch match;
    // This has to be an ASSERT, since match[1] is read next and std::stoi throws on the empty text
    // a failed match leaves.
    ASSERT_TRUE(
        std::regex_match(health, match, std::regex(R"(xray \(worker ([0-9]+)\), adapter up mtu 1500)")))
        << health;
    worker = std::stoi(match[1]);
    EXPECT_EQ(diag["tunnel"]["kind"], "xray");
    EXPECT_EQ(diag["tunnel"]["rx"], 7000);
    // The document calls its interface tun0, yet the report must carry the name Zelmor.
    EXPECT_THAT(diag["network"].dump(), HasSubstr("Zelmor"));
    EXPECT_TRUE(adapterLUID(network).has_value());

    EXPECT_EQ(client.ask(R"({"id":5,"method":"stop"})"), R"({"id":5,"ok":true})");
    EXPECT_EQ(json::parse(client.ask(R"({"id":6,"method":"status"})"))["state"], "disconnected");
    EXPECT_FALSE(adapterLUID(network).has_value());
    // Signal 0 only asks whether the process exists, and a zombie still does. ESRCH while the
    // service is still running therefore shows that the service itself reaped its worker.
    EXPECT_TRUE(::kill(worker, 0) != 0 && errno == ESRCH) << "the worker was ended and reaped";
  }
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(), 0);
  // Later tests in this process would otherwise inherit the path.
  unsetenv("ZELMOR_PIPE");

  const auto log = logMessages();
  EXPECT_THAT(log, Contains(::testing::MatchesRegex(R"(resolve localhost -> 127\.0\.0\.1 \([0-9]+ ms\))")));
  EXPECT_THAT(log,
              Contains("   outbound exit: vless 127.0.0.1:443 net=raw security=reality sni=www.example.com "
                       "fp=chrome flow=xtls-rprx-vision"));
  // "<nil>" is how an exit with status 0 is written.
  EXPECT_THAT(log, Contains("xray down (worker exit: <nil>)"));
  const std::string text = logText();
  for (const char* secret : {"0b7c6d2e-run-test-user", "RUNTESTPUBLICKEY"})
    EXPECT_THAT(text, ::testing::Not(HasSubstr(secret)));
}

TEST_F(XrayServiceTest, TheEnginesErrorsReachItsLogAndTheLogsAnswerWithoutSecrets) {
  std::filesystem::create_directories(simDir());
  const std::string userId = "0b7c6d2e-run-test-user";
  testing::writeFileText(
      simDir() + "/xray-engine.json",
      json({{"fail", "failed to build outbound config\n> user " + userId + " refused, key RUNTESTPUBLICKEY"}})
          .dump());
  const std::string path = root() + "/ZelmorTunnel";
  setenv("ZELMOR_PIPE", path.c_str(), 1);
  testing::SpawnedChild service(BRENVIK_PATH, {"run"});
  ASSERT_THAT(service.readLine(), HasSubstr("listening on " + path));
  json files;
  {
    testing::PipeTestClient client(path);
    const json start = {{"id", 1}, {"method", "start"}, {"config", json::parse(kAppDocument).dump()}};
    // The answer turns the line break into a space, so "config\n> user" reads "config > user"; the
    // log checked below keeps the break.
    EXPECT_EQ(json::parse(client.ask(start.dump()))["error"],
              "xray: failed to build outbound config > user [redacted] refused, key [redacted]");
    // Asked over the same connection, so the service has to go on answering after a failed start.
    files = json::parse(client.ask(R"({"id":2,"method":"logs"})"))["files"];
  }
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(), 0);
  unsetenv("ZELMOR_PIPE");

  // Without this ASSERT, operator[] would add a null under a missing key and get<std::string>()
  // would throw.
  ASSERT_TRUE(files.contains("xray.log")) << files.dump();
  EXPECT_THAT(
      files["xray.log"].get<std::string>(),
      HasSubstr("[Error] failed to build outbound config\n> user [redacted] refused, key [redacted]"));
  for (const std::string& secret : {userId, std::string("RUNTESTPUBLICKEY")}) {
    for (const auto& [name, text] : files.items())
      EXPECT_THAT(text.get<std::string>(), ::testing::Not(HasSubstr(secret))) << "logs answer: " << name;
    // The files on disk are checked as well, since a clean answer alone would not show that the
    // secrets were kept out of what was written.
    for (const char* name : {"xray.log", "tunnel.log"})
      EXPECT_THAT(logText(name), ::testing::Not(HasSubstr(secret))) << name;
  }
}

}  // namespace
}  // namespace brenvik

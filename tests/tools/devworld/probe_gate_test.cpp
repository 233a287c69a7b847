// The network check's pages behind a simulated machine: served on loopback by the test, guarded by
// the gate, and fetched with cpp-httplib's clients while the test scripts the machine; and the
// devworld program itself with a machine and an app configuration.
#include "tools/devworld/probe_gate.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "service/firewall/firewall_kill_switch.h"
#include "service/net/adapters.h"
#include "service/platform/sim/sim_filter_engine.h"
#include "service/platform/sim/sim_token.h"
#include "tests/service/sim_network_fixture.h"
#include "tests/service/spawned_child.h"
#include "tools/devworld/test_authority.h"

namespace brenvik::testing {
namespace {

using zelmor::devworld::ProbeGate;
using zelmor::devworld::ProbePages;
using zelmor::devworld::TestAuthority;

// A live server on loopback until the test ends.
class RunningServer {
public:
  // Binds before the thread starts, so port() is valid as soon as the constructor returns. Only a
  // reference is kept: the server must outlive this object.
  explicit RunningServer(httplib::Server& server) : _server(server) {
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // A server stopped before its loop runs would not stop at all.
    while (!_server.is_running())
      std::this_thread::yield();
  }
  // stop() ends the listening loop so that join() can return; destroying a thread that was not
  // joined would terminate the program.
  ~RunningServer() {
    _server.stop();
    _thread.join();
  }
  int port() const { return _port; }

private:
  httplib::Server& _server;
  int _port = 0;
  std::thread _thread;
};

// The bytes that an interface of the simulated machine has received and sent.
struct Traffic {
  std::uint64_t in = 0;
  std::uint64_t out = 0;
};

// A test arranges the machine through `network` or files in simDir(), calls serve(), fetches pages
// with getCaptive() and getDownload(), and reads the interface counts with traffic().
class ProbeGateTest : public SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    // Tests write world.json into this folder before they call serve(), so it must exist by then.
    std::filesystem::create_directories(simDir());
    // A connection the gate closes may still be written to once.
    std::signal(SIGPIPE, SIG_IGN);
    // The kill switch is put in force with the service's identity, as the service does.
    sim::grantServiceIdentity(sim::serviceSidFor("ZelmorTunnel"));
  }

  // The pages behind a gate on the machine `simDir` (none: no machine).
  void serve(const std::string& machine) {
    // The gate comes first because both servers are set up with it. Guards and pages are all in
    // place before the two threads start, so no request meets a half-configured server.
    gate = std::make_unique<ProbeGate>(machine, "198.51.100.10");
    // Port 80 here and 443 below are what the gate is told; the servers really listen on free
    // ports chosen by the system.
    gate->guard(captive, 80);
    ProbePages::serveCaptive(captive, gate->carried());
    downloads = authority.makeServer();
    gate->guard(*downloads, 443);
    ProbePages::serveDownloads(*downloads, gate->carried());
    captiveRunning = std::make_unique<RunningServer>(captive);
    downloadsRunning = std::make_unique<RunningServer>(*downloads);
  }
  void TearDown() override {
    // The servers stop before the rest is taken down, since a request still in progress may use
    // the gate and the simulated machine.
    captiveRunning.reset();
    downloadsRunning.reset();
    sim::dropServiceIdentity();
    SimNetworkFixture::TearDown();
  }

  httplib::Result getCaptive() {
    httplib::Client client("127.0.0.1", captiveRunning->port());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    return client.Get("/hotspot-detect.html");
  }
  httplib::Result getDownload(const std::string& path) {
    httplib::SSLClient client("127.0.0.1", downloadsRunning->port());
    // The certificate comes from the test's own authority, which the client has not been told
    // about.
    client.enable_server_certificate_verification(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    return client.Get(path);
  }

  // An alias without a row gives zeros, so "Zelmor" can be asked for while there is no tunnel.
  Traffic traffic(const std::string& alias) {
    for (const InterfaceRow& row : network.interfaces().value())
      if (row.alias == alias) return {row.inOctets, row.outOctets};
    return {};
  }

  // Destruction runs from the bottom up: the running servers end first, then the gate goes, then
  // the server objects they refer to.
  TestAuthority authority = TestAuthority::make();
  httplib::Server captive;
  std::unique_ptr<httplib::Server> downloads;
  std::unique_ptr<ProbeGate> gate;
  std::unique_ptr<RunningServer> captiveRunning;
  std::unique_ptr<RunningServer> downloadsRunning;
};

// Each row puts the machine back to its seed, changes one thing and makes three requests. With an
// alias, all three must be answered and counted on that interface; without one, all three must
// fail and the received counts stay at zero.
TEST_F(ProbeGateTest, ThePagesAnswerOnlyOverALiveEgressAndCountOnItsInterface) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string alias;  // the interface that carries the pages; empty: the connections close unanswered
  };
  // Both live outside the rows because the session has to stay in force after arrange() returns.
  // The engine is declared first so that it is destroyed last.
  std::unique_ptr<sim::SimFilterEngine> engine;
  std::unique_ptr<KillSwitchSession> killSwitch;
  // The two tunnel rows use the same adapter and endpoint and differ in `answers` alone, which
  // decides whether the pages are carried.
  const auto tunnel = [&](bool answers) {
    const Luid luid = addTunnelAdapter();
    ASSERT_TRUE(network.setServer(luid, {"203.0.113.7:51820", answers}).ok());
  };
  const std::vector<Case> cases = {
      {"the machine as it starts", [] {}, "Ethernet"},
      {"a tunnel whose server answers", [&] { tunnel(true); }, "Zelmor"},
      {"a tunnel whose server is silent", [&] { tunnel(false); }, ""},
      {"the kill switch in force without a tunnel",
       [&] {
         engine = std::make_unique<sim::SimFilterEngine>(simDir());
         auto session = firewall::FirewallKillSwitch(*engine).enable(0x0035000001000000, false);
         ASSERT_TRUE(session.ok()) << session.error().message();
         killSwitch = std::move(session).value();
       },
       ""},
      {"an offline world", [&] { writeFileText(simDir() + "/world.json", R"({"offline": true})"); }, ""},
      {"no route to the world", [&] { deleteRoute(ethernet(), "0.0.0.0/0"); }, ""},
  };
  // Served once for all rows, so the gate has to follow each change of the machine instead of
  // keeping the state it started with.
  serve(simDir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed undoes the tunnel, the deleted route and the counts of the row before. world.json
    // is a separate file and is removed by itself; remove() accepts that it may not exist.
    ASSERT_TRUE(network.replaceState(sim::SimNetworkState::seed()).ok());
    std::filesystem::remove(simDir() + "/world.json");
    c.arrange();
    // Read after arrange(), because the tunnel's interface exists only from then on.
    const Traffic before = traffic(c.alias.empty() ? "Ethernet" : c.alias);

    const httplib::Result page = getCaptive();
    const httplib::Result download = getDownload("/__down?bytes=65536");
    const httplib::Result home = getDownload("/");
    if (c.alias.empty()) {
      // The streamed text is evaluated only when the expectation fails, that is when there is a
      // response, so an empty result is not dereferenced.
      EXPECT_FALSE(page) << page->status;
      EXPECT_FALSE(download) << download->status;
      EXPECT_FALSE(home) << home->status;
      EXPECT_EQ(traffic("Ethernet").in, 0u);
      EXPECT_EQ(traffic("Zelmor").in, 0u);
      EXPECT_EQ(traffic("Ethernet").out, 0u);
    } else {
      ASSERT_TRUE(page);
      EXPECT_EQ(page->status, 200);
      EXPECT_NE(page->body.find("Success"), std::string::npos);
      ASSERT_TRUE(download);
      EXPECT_EQ(download->body.size(), 65'536u);
      ASSERT_TRUE(home);
      EXPECT_EQ(home->body.size(), ProbePages::homePageBytes);
      const Traffic after = traffic(c.alias);
      // Only body bytes count as received: the captive page, 65,536 of the download and the home
      // page. Response headers would make the sum too large.
      EXPECT_EQ(after.in - before.in, page->body.size() + 65'536 + ProbePages::homePageBytes);
      // Each request's line and headers went out.
      EXPECT_GT(after.out - before.out, 3 * std::string("GET / HTTP/1.1\r\n\r\n").size());
      if (c.alias == "Zelmor") {
        // Half of the download's 65,536 bytes is enough as a lower bound here, since the exact sum
        // is checked above.
        EXPECT_GE(adapterTraffic(network).received, 32'768u);
        EXPECT_EQ(traffic("Ethernet").in, 0u);
      }
    }
    // The rows that follow also expect closed connections, and would pass for the wrong reason
    // with the kill switch still in force.
    if (killSwitch) killSwitch->close();
    killSwitch.reset();
  }
}

TEST_F(ProbeGateTest, AClosedRequestIsLoggedOnOneLineWhateverItsPath) {
  writeFileText(simDir() + "/world.json", R"({"offline": true})");
  serve(simDir());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(getCaptive());
  httplib::Client client("127.0.0.1", captiveRunning->port());
  // The path decodes to a carriage return and a line feed, then text shaped like a log entry.
  // Written raw it would start a second line; the expected log has one question mark for each of
  // the two characters.
  EXPECT_FALSE(client.Get("/hotspot-detect.html%0d%0adevworld: probe GET / -> 200"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      log,
      "devworld: probe GET /hotspot-detect.html closed unanswered: offline on \"Ethernet\"\n"
      "devworld: probe GET /hotspot-detect.html??devworld: probe GET / -> 200 closed unanswered: offline "
      "on \"Ethernet\"\n");
}

TEST_F(ProbeGateTest, WithoutAMachineThePagesAnswerAndCountNothing) {
  // An empty machine name makes a gate that is not active, so the pages answer without an egress
  // being looked for.
  serve("");
  EXPECT_FALSE(gate->active());
  const httplib::Result page = getCaptive();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  const httplib::Result download = getDownload("/__down?bytes=40000");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->body.size(), 40'000u);
  // The counts would be kept in the machine's folder; no file there means that the two fetches
  // left it alone.
  EXPECT_FALSE(std::filesystem::exists(simDir() + "/network.json"));
}

TEST_F(ProbeGateTest, AWorldAddressThatIsNoAddressIsRefused) {
  // Each one fails in its own way: empty, a name, three numbers instead of four, an added port, a
  // trailing line break. The constructor must throw, so no gate exists with such an address.
  for (const char* address : {"", "world", "198.51.100", "198.51.100.10:80", "198.51.100.10\r\n"}) {
    SCOPED_TRACE(address);
    EXPECT_THROW(ProbeGate(simDir(), address), std::invalid_argument);
  }
}

// The program as the demo runs it: the machine from $ZELMOR_SIM_DIR, the app's configuration
// written where it is asked for.
TEST_F(ProbeGateTest, DevworldGuardsItsPagesWithTheMachineAndWritesTheAppConfiguration) {
  const std::string world = root() + "/world";
  const std::string config = root() + "/zelmor.conf";
  SpawnedChild devworld(DEVWORLD_PATH, {"--dir", world, "--app-config", config});
  std::vector<std::string> lines;
  // An empty read ends the loop as the ready line does; the count below then tells whether the
  // start was complete.
  for (std::string line = devworld.readLine(); !line.empty() && line != "devworld: ready";
       line = devworld.readLine())
    lines.push_back(line);
  // The lines are read by position: 0 to 4 are the bases, 5 the authority, 6 the captive host, 7
  // the downloads host and 8 the machine.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.back(), "devworld: machine " + simDir() + ", world 198.51.100.10");
  const std::string captiveHost = lines[6].substr(std::string("devworld: probe captive ").size());
  const std::string downloadsHost = lines[7].substr(std::string("devworld: probe downloads ").size());

  const std::string text = readFileText(config);
  // Readable and writable by the owner alone, mode 0600, because the file holds the access token.
  EXPECT_EQ(std::filesystem::status(config).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string bases;
  for (int i = 0; i < 5; ++i)
    bases += (i == 0 ? "" : ",") + lines[i].substr(std::string("devworld: base ").size());
  const std::string ca = lines[5].substr(std::string("devworld: ca ").size());
  const std::string token = readFileText(world + "/token");
  // The whole text is compared, so an added, missing or reordered setting fails. The token file
  // has one more character at its end than the setting, which substr() cuts off.
  EXPECT_EQ(text,
            "# Written by devworld: the API bases and the network check's pages of the demo world.\n"
            "api.bases = " +
                bases + "\napi.accessToken = " + token.substr(0, token.size() - 1) +
                "\napi.caCertificates = " + ca + "\nprobe.captivePortalHost = " + captiveHost +
                "\nprobe.speedTestHost = " + downloadsHost + "\nprobe.webSiteHost = " + downloadsHost +
                "\nprobe.caCertificates = " + ca + "\n");

  const auto fetch = [&] {
    const auto colon = captiveHost.rfind(':');
    httplib::Client client(captiveHost.substr(0, colon), std::stoi(captiveHost.substr(colon + 1)));
    client.set_read_timeout(5);
    return client.Get("/hotspot-detect.html");
  };
  const httplib::Result answered = fetch();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  // Nothing was fetched before on this machine, so the total is the body of this one page.
  EXPECT_EQ(traffic("Ethernet").in, answered->body.size());

  // Written while the program runs: the next request must already be closed, and the count must
  // stay where it was.
  writeFileText(simDir() + "/world.json", R"({"offline": true})");
  EXPECT_FALSE(fetch());
  EXPECT_EQ(traffic("Ethernet").in, answered->body.size());
  // SIGTERM has to lead to an orderly end with exit code 0.
  devworld.kill(SIGTERM);
  EXPECT_EQ(devworld.wait(), 0);
}

}  // namespace
}  // namespace brenvik::testing

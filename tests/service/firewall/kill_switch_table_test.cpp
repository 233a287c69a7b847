// The security table of docs/kill-switch.md, checked against the server with the real kill switch
// over the simulated filtering platform: each row is driven through the server, then every cell is
// compared with what the filters let through.
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/common/settings.h"
#include "service/firewall/firewall_kill_switch.h"
#include "service/net/adapters.h"
#include "service/platform/sim/filter_mirror.h"
#include "service/platform/sim/sim_filter_engine.h"
#include "service/platform/sim/sim_token.h"
#include "tests/service/firewall/firewall_probes.h"
#include "tests/service/server_test_support.h"

namespace brenvik::testing {
namespace {

struct DocRow {
  std::string situation;
  std::vector<std::string> cells;  // in the order of kColumns
};

// The table's columns after the situation; the local network has one column per setting.
struct Column {
  TrafficKind traffic;
  std::optional<bool> lan;  // the setting the column is for, or both
};
// Cells are matched to these entries by position and the header's texts are not compared, so this
// order has to follow the document.
const std::vector<Column> kColumns = {
    {TrafficKind::internet, std::nullopt}, {TrafficKind::tunnel, std::nullopt},
    {TrafficKind::loopback, std::nullopt}, {TrafficKind::dhcpNdp, std::nullopt},
    {TrafficKind::localNetwork, false},    {TrafficKind::localNetwork, true},
    {TrafficKind::service, std::nullopt},
};

// Strips blanks at both ends and turns an all-blank text into an empty one. For " passes " the
// first kept index is 1 and the last is 6, so six characters remain.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<DocRow> readTable() {
  std::istringstream doc(readFileText(ZELMOR_KILL_SWITCH_DOC));
  std::vector<DocRow> rows;
  std::string line;
  while (std::getline(doc, line)) {
    // A separator written as |---| has no blank after its first bar and is skipped here.
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    // Starts behind the leading bar. In "| a | b |" the bars at 4 and 8 close the cells "a" and
    // "b", and the position then reaches the length 9.
    std::size_t at = 1;
    while (at < line.size()) {
      const std::size_t end = line.find('|', at);
      // Text after the last bar is dropped, so a row has to end with a bar to keep its final cell.
      if (end == std::string::npos) break;
      cells.push_back(trimmed(line.substr(at, end - at)));
      at = end + 1;
    }
    if (cells.empty() || cells[0] == "situation") continue;
    rows.push_back({cells[0], std::vector<std::string>(cells.begin() + 1, cells.end())});
  }
  return rows;
}

class KillSwitchTableTest : public ServerFixture {
protected:
  void SetUp() override {
    ServerFixture::SetUp();
    sim::grantServiceIdentity(sim::serviceSidFor("ZelmorTunnel"));
  }
  void TearDown() override {
    ServerFixture::TearDown();
    firewallSwitch.reset();
    engine.reset();
    sim::dropServiceIdentity();
  }

  void freshServer() {
    // The old server goes first, because it uses the switch and the tunnels that are replaced
    // next.
    server.reset();
    {
      std::lock_guard lock(tunnelsMutex);
      // Starting from an empty list means that the last tunnel in it belongs to the current
      // situation.
      tunnels.clear();
    }
    engine = std::make_unique<sim::SimFilterEngine>(simDir());
    firewallSwitch = std::make_unique<firewall::FirewallKillSwitch>(*engine);
    useManualClock();
    // The wait for the watcher takes a running total, so the count restarts with each new server.
    ticks = 0;
    server = std::make_unique<Server>(network, *firewallSwitch, serviceClock());
  }

  // Moves the clock by one watch interval and waits until the watcher has finished that round.
  // Without the wait, a check could run before the server had reacted.
  void tick() {
    manualClock->advance(Settings::timing().watchTick);
    server->waitForWatchTicks(++ticks);
  }

  // A start that stops in the middle, runs `check` there, then finishes.
  void startWithCheckWhileConnecting(const std::function<void()>& check) {
    Gate connecting;
    // The start needs its own thread, since it stays blocked inside the starter until the gate
    // opens.
    std::thread start([&] {
      (void)server->start("awg", "", [&]() -> Result<std::shared_ptr<Tunnel>> {
        connecting.pass();
        return starter()();
      });
    });
    connecting.waitArrived();
    check();
    // The gate must open before the join, or both threads would wait forever. A failed ASSERT
    // inside the check leaves just the function that contains it, so this line is still reached.
    connecting.open();
    start.join();
  }

  // Drives the server into the situation; `check` runs once it is there.
  void drive(const std::string& situation, bool lan, const std::function<void()>& check) {
    auto on = [&] { server->setFirewall(true, lan); };
    auto up = [&] { ASSERT_EQ(server->start("awg", "", starter()).dump(), R"({"ok":true})"); };
    if (situation == "kill switch off, connected") {
      up();
    } else if (situation == "no tunnel yet") {
      on();
    } else if (situation == "connecting, first connection") {
      on();
      startWithCheckWhileConnecting(check);
      // The check has already run in the middle of the start; going on would repeat it in the
      // connected state.
      return;
    } else if (situation == "connected") {
      on();
      up();
    } else if (situation == "connecting again, after a tunnel") {
      on();
      up();
      startWithCheckWhileConnecting(check);
      return;
    } else if (situation == "start failed, after a tunnel") {
      on();
      up();
      (void)server->start("awg", "", failingStarter("no answer"));
    } else if (situation == "tunnel dropped") {
      on();
      up();
      // Clearing the flag is not enough by itself: the server notices at its next watch round,
      // hence the tick.
      tunnels.back()->isAlive = false;
      tick();
      EXPECT_EQ(server->status().answer.value("error", ""), "dropped");
    } else if (situation == "last app gone for 30 s") {
      on();
      up();
      (void)server->start("awg", "", failingStarter("no answer"));
      // One connection is opened and closed so that there is a last app to leave.
      server->connectionOpened();
      server->connectionClosed();
      // Sixteen rounds cover 30 s as long as the watch interval is at least 1.875 s; a shorter
      // interval needs more rounds.
      for (int i = 0; i < 16; ++i)
        tick();
    } else if (situation == "app stopped the tunnel") {
      on();
      up();
      server->stop("app");
    } else if (situation == "service stopping") {
      on();
      up();
      // The server object outlives its close, and the check asks the engine which filters are
      // left.
      server->close();
    } else {
      // An unknown name fails instead of being skipped, so a situation added or renamed in the
      // document must be added here too.
      ADD_FAILURE() << "the test does not know the situation \"" << situation << "\"";
      return;
    }
    check();
  }

  // Every packet of the kind must get the same verdict, and the one the cell names.
  void expectCell(const std::string& cell, TrafficKind traffic) {
    // A dash means that the document makes no claim for this cell.
    if (cell == "—") return;
    // Without this check a misspelt cell would be treated as "blocked" below, since the comparison
    // knows just one word.
    ASSERT_TRUE(cell == "passes" || cell == "blocked") << "cell \"" << cell << "\"";
    const auto tunnel = adapterLUID(network);
    if (traffic == TrafficKind::tunnel) {
      // Without an adapter the packets would carry interface 0, and a "blocked" cell could hold
      // for the wrong reason.
      ASSERT_TRUE(tunnel.has_value()) << "no tunnel adapter to send through";
    }
    for (const sim::Packet& packet : packetsOf(traffic, tunnel.value_or(0))) {
      const sim::Verdict wanted = cell == "passes" ? sim::Verdict::permit : sim::Verdict::block;
      const std::string what = std::string(trafficName(traffic)) + ", " +
                               (packet.direction == sim::Direction::outbound ? "to " : "from ") +
                               packet.remote.toString();
      // Another process of the machine sees the same filters through their mirror.
      EXPECT_EQ(sim::classifyByMirror(simDir(), packet), wanted) << what << " (mirror)";
      EXPECT_EQ(engine->classify(packet), wanted) << what;
    }
  }

  std::unique_ptr<sim::SimFilterEngine> engine;
  std::unique_ptr<firewall::FirewallKillSwitch> firewallSwitch;
  std::uint64_t ticks = 0;
};

TEST_F(KillSwitchTableTest, EveryRowOfTheDocumentIsWhatTheFiltersDo) {
  const std::vector<DocRow> rows = readTable();
  ASSERT_GE(rows.size(), 8u) << "the table of " << ZELMOR_KILL_SWITCH_DOC;
  for (const DocRow& row : rows) {
    // The cells are indexed by column below, so a row of another length has to stop the test here.
    ASSERT_EQ(row.cells.size(), kColumns.size()) << row.situation;
    for (bool lan : {false, true}) {
      SCOPED_TRACE(row.situation + (lan ? ", local network allowed" : ", local network not allowed"));
      freshServer();
      drive(row.situation, lan, [&] {
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
          // Skips the local-network column of the other setting. With the local network allowed,
          // index 4 is passed over and index 5 is checked, so each run compares six of the seven
          // cells.
          if (kColumns[i].lan && *kColumns[i].lan != lan) continue;
          expectCell(row.cells[i], kColumns[i].traffic);
        }
      });
    }
  }
}

}  // namespace
}  // namespace brenvik::testing

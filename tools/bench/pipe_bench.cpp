// Status round trips per second through the service's pipe, against a bare echo over the same kind
// of socket: what the request protocol costs on top of the socket itself.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "service/awg.h"
#include "service/firewall/firewall_kill_switch.h"
#include "service/pipe/line_reader.h"
#include "service/pipe/pipe_server.h"
#include "service/platform/pipe_socket.h"
#include "service/platform/sim/sim_network.h"
#include "service/server.h"
#include "service/xray.h"

namespace brenvik {
namespace {

const std::string kStatusLine = "{\"id\":1,\"method\":\"status\"}\n";

// A private program-data folder and simulated machine for the service's files.
class Scratch {
public:
  Scratch() {
    char pattern[] = "/tmp/brenvik-bench-XXXXXX";
    _root = mkdtemp(pattern);
    std::filesystem::create_directories(_root + "/programdata");
    setenv("ProgramData", (_root + "/programdata").c_str(), 1);
    setenv("ZELMOR_SIM_DIR", (_root + "/sim").c_str(), 1);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
  }
  std::string path(const std::string& name) const { return _root + "/" + name; }

private:
  std::string _root;
};

void roundTrips(benchmark::State& state, const std::string& path) {
  auto connected = connectPipe(path);
  if (!connected) {
    state.SkipWithError(connected.error().message().c_str());
    return;
  }
  PipeConnection connection = std::move(connected).value();
  LineReader reader(connection);
  std::string line;
  for (auto _ : state) {
    if (!connection.writeAll(kStatusLine) || reader.next(line) != LineReader::Outcome::line) {
      state.SkipWithError("round trip failed");
      return;
    }
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StatusRoundTrip(benchmark::State& state) {
  Scratch scratch;
  sim::SimNetwork network;
  // The service's own kill switch over the machine's filtering platform, and its two tunnel kinds.
  const auto filterPlatform = makeFilterPlatform();
  firewall::FirewallKillSwitch killSwitch(*filterPlatform);
  Server server(network, killSwitch);
  TunnelKinds kinds;
  kinds.xray = startXrayTunnel;
  kinds.awg = startAwgTunnel;
  PipeServer pipe(server, kinds, scratch.path("ZelmorTunnel"));
  if (auto listening = pipe.listen(); !listening) {
    state.SkipWithError(listening.text().c_str());
    return;
  }
  std::thread serving([&] { pipe.serve(); });
  roundTrips(state, pipe.path());
  server.close();
  serving.join();
}
BENCHMARK(BM_StatusRoundTrip)->UseRealTime();

// The same socket with a server that sends each line straight back.
void BM_EchoRoundTrip(benchmark::State& state) {
  Scratch scratch;
  auto listener = PipeListener::listen(scratch.path("echo"), PipeAccess::current());
  if (!listener) {
    state.SkipWithError(listener.error().message().c_str());
    return;
  }
  std::thread echo([&] {
    auto accepted = listener.value().accept();
    if (!accepted) return;
    PipeConnection connection = std::move(accepted).value();
    LineReader reader(connection);
    std::string line;
    while (reader.next(line) == LineReader::Outcome::line) {
      line += '\n';
      if (!connection.writeAll(line)) return;
    }
  });
  roundTrips(state, scratch.path("echo"));
  echo.join();
}
BENCHMARK(BM_EchoRoundTrip)->UseRealTime();

}  // namespace
}  // namespace brenvik

BENCHMARK_MAIN();

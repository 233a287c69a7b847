// Status round trips per second between the app's pipe client and a real `brenvik run`, at three
// depths: the bare socket layer on one thread, the pipe layer (worker thread, event loop and
// time-out), and the whole client (queue, ids, JSON, logging policy).
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/desktop/pipe_socket.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop/win_pipe.h"
#include "tests/core/desktop/service_process.h"

namespace {

using namespace std::chrono_literals;

const std::string statusLine = "{\"id\":1,\"method\":\"status\"}\n";

std::string& socketPath() {
  static std::string path;
  return path;
}

void BM_BareSocketStatus(benchmark::State& state) {
  const zelmor::PipeSocket::Connection connection = zelmor::PipeSocket::connect(socketPath(), 2s);
  if (!connection.socket) {
    state.SkipWithError("no service");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(connection.socket->exchange(statusLine));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSocketStatus)->UseRealTime();

void BM_PipeLayerStatus(benchmark::State& state) {
  const std::shared_ptr<zelmor::WinPipe> pipe =
      QCoro::waitFor(zelmor::WinPipe::open(QString::fromStdString(socketPath())));
  if (!pipe) {
    state.SkipWithError("no service");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(QCoro::waitFor(pipe->exchange(statusLine, 8s)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipeLayerStatus)->UseRealTime();

// "version" is the client's plain request without side effects; its answer is as small as a
// status answer and comes from the same kind of handler.
void BM_ClientVersion(benchmark::State& state) {
  if (!QCoro::waitFor(zelmor::TunnelServiceClient::isAvailable())) {
    state.SkipWithError("no service");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(QCoro::waitFor(zelmor::TunnelServiceClient::isAvailable()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientVersion)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir folder;
  zelmor::testing::ServiceProcess service(ZELMOR_BRENVIK_PATH, folder.path().toStdString());
  if (!folder.isValid() || !service.start()) {
    std::fprintf(stderr, "tunnel_client_bench: brenvik run did not start: %s\n", service.output().c_str());
    return 1;
  }
  socketPath() = service.socketPath();
  qputenv("ZELMOR_PIPE", QByteArray::fromStdString(socketPath()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/firewall/kill_switch.h"
#include "service/pipe/line_reader.h"
#include "service/pipe/pipe_server.h"
#include "service/server.h"
#include "service/tunnel/tunnel.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik::testing {

// A point where a thread stops until the test lets it go; the test can wait until it got there.
class Gate {
public:
  void pass();  // called by the stopped thread
  void waitArrived();
  void open();

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _arrived = false;
  bool _open = false;
};

// A tunnel whose answers the test sets. With a network it owns the adapter "Zelmor" there, as a real
// tunnel does, and removes it when stopped.
class TestTunnel final : public Tunnel {
public:
  explicit TestTunnel(sim::SimNetwork* network, std::string healthLine = "test tunnel ok");
  ~TestTunnel() override;

  bool alive() override;
  std::string health() override { return _health; }
  void stop() override;
  Traffic traffic() override { return {received.load(), sent.load()}; }

  std::atomic<bool> isAlive{true};
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> sent{0};
  std::atomic<int> stops{0};
  Gate* aliveGate = nullptr;  // when set, alive() waits there
  Gate* stopGate = nullptr;   // when set, stop() waits there

private:
  sim::SimNetwork* _network;
  std::string _health;
  std::optional<Luid> _adapter;
};

// Records what the server asks of the kill switch, and fails on demand.
class RecordingKillSwitch final : public KillSwitch {
public:
  Result<std::unique_ptr<KillSwitchSession>> enable(Luid adapter, bool lan) override;

  void failWith(std::optional<std::string> error);
  // "enable 1 lan=false", "close 1", ... in the order they happened (sessions are numbered from 1).
  std::vector<std::string> events() const;
  int openSessions() const;

private:
  class Session;
  mutable std::mutex _mutex;
  std::vector<std::string> _events;
  std::optional<std::string> _failure;
  int _made = 0;
  int _open = 0;
};

// A test's own server on its own simulated machine, with the recording kill switch.
class ServerFixture : public SimNetworkFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // Before makeServer(): the server runs on a manual clock.
  void useManualClock();
  void makeServer();
  // The fixture's starters: by default a TestTunnel with the adapter, kept in `tunnels`.
  TunnelStarter starter(std::function<void(TestTunnel&)> adjust = {});
  TunnelStarter failingStarter(std::string error);
  std::vector<std::string> logMessagesWithout(const std::string& prefix) const;

  RecordingKillSwitch killSwitch;
  std::unique_ptr<ManualClock> manualClock;
  std::unique_ptr<Server> server;
  std::mutex tunnelsMutex;
  std::vector<std::shared_ptr<TestTunnel>> tunnels;
};

// A client of the pipe: raw bytes out, lines back.
class PipeTestClient {
public:
  explicit PipeTestClient(const std::string& path);
  void send(std::string_view bytes);
  // The next answer line; empty at the end of the stream.
  std::string readLine();
  // One request line and its answer.
  std::string ask(const std::string& requestLine);
  bool atEnd();
  // Ends the client's side of the stream; answers can still be read.
  void finishWriting();
  void close() { _connection.close(); }

private:
  PipeConnection _connection;
  std::unique_ptr<LineReader> _reader;
};

// The server and its pipe, served on a thread of the test.
class PipeServerFixture : public ServerFixture {
protected:
  void SetUp() override;
  void TearDown() override;
  void startPipe(PipeAccess access = PipeAccess::current());
  void stopPipe();
  std::string pipe() const { return root() + "/ZelmorTunnel"; }

  // What "start" and "startAwg" run; by default the fixture's starter.
  std::function<Result<std::shared_ptr<Tunnel>>(const PipeRequest&)> startKind;
  std::unique_ptr<PipeServer> pipeServer;
  std::thread serving;
};

}  // namespace brenvik::testing

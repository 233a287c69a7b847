/*
 * Supplies the controllable parts that server tests run on: gates for threads, a fake tunnel, a
 * kill switch that records its calls, and fixtures that build and tear down the server and its
 * pipe. Starters create tunnels on the simulated network and record them under `tunnelsMutex`,
 * because the server may call them from several threads. The objects point at each other without
 * owning, so the order of teardown matters: pipe, server, tunnels, clock, network.
 */
#include "tests/service/server_test_support.h"

#include <sys/socket.h>

#include <fmt/format.h>

#include "service/common/settings.h"
#include "service/pipe/line_reader.h"

namespace brenvik::testing {

// Good for one use: `_open` is never reset, so once opened the gate lets later callers straight
// through, even if open() came first. Both sides wait on the same condition variable, which is why
// notify_all() is used.
void Gate::pass() {
  std::unique_lock lock(_mutex);
  _arrived = true;
  _changed.notify_all();
  _changed.wait(lock, [&] { return _open; });
}

void Gate::waitArrived() {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return _arrived; });
}

void Gate::open() {
  std::lock_guard lock(_mutex);
  _open = true;
  _changed.notify_all();
}

TestTunnel::TestTunnel(sim::SimNetwork* network, std::string healthLine)
    : _network(network), _health(std::move(healthLine)) {
  // If the adapter cannot be created, `_adapter` stays empty and the later removals are skipped.
  if (_network) {
    auto made = _network->createAdapter("Zelmor", "Zelmor Tunnel", 1280);
    if (made) _adapter = made.value().luid;
  }
}

TestTunnel::~TestTunnel() {
  if (_network && _adapter) (void)_network->removeInterface(*_adapter);
}

bool TestTunnel::alive() {
  if (aliveGate) aliveGate->pass();
  // Read after the gate, so a test can still change the answer while the caller is held.
  return isAlive;
}

void TestTunnel::stop() {
  if (stopGate) stopGate->pass();
  // Counts repeated calls too, and only after the gate. The adapter is removed once, because the
  // reset below also keeps the destructor from removing it again.
  ++stops;
  if (_network && _adapter) {
    (void)_network->removeInterface(*_adapter);
    _adapter.reset();
  }
}

class RecordingKillSwitch::Session final : public KillSwitchSession {
public:
  Session(RecordingKillSwitch& owner, int number) : _owner(owner), _number(number) {}
  ~Session() override { close(); }
  // The destructor calls this as well; `_closed` keeps an explicit close followed by destruction
  // to one event and one decrement.
  void close() override {
    std::lock_guard lock(_owner._mutex);
    if (_closed) return;
    _closed = true;
    --_owner._open;
    _owner._events.push_back(fmt::format("close {}", _number));
  }

private:
  RecordingKillSwitch& _owner;
  int _number;
  bool _closed = false;
};

Result<std::unique_ptr<KillSwitchSession>> RecordingKillSwitch::enable(Luid adapter, bool lan) {
  std::lock_guard lock(_mutex);
  // A failed attempt uses up no session number: success, failure, success gives "enable 1",
  // "failed", "enable 2".
  if (_failure) {
    _events.push_back(fmt::format("failed lan={}", lan));
    return Error(*_failure);
  }
  (void)adapter;
  ++_open;
  _events.push_back(fmt::format("enable {} lan={}", ++_made, lan));
  return std::unique_ptr<KillSwitchSession>(std::make_unique<Session>(*this, _made));
}

void RecordingKillSwitch::failWith(std::optional<std::string> error) {
  std::lock_guard lock(_mutex);
  _failure = std::move(error);
}

std::vector<std::string> RecordingKillSwitch::events() const {
  std::lock_guard lock(_mutex);
  return _events;
}

int RecordingKillSwitch::openSessions() const {
  std::lock_guard lock(_mutex);
  return _open;
}

void ServerFixture::SetUp() {
  SimNetworkFixture::SetUp();
}

void ServerFixture::TearDown() {
  // The server goes first because it works with the tunnels, the clock and the network. Tunnels
  // remove their adapters when destroyed, so they go before the network, and the global clock
  // pointer is reset before its object is freed.
  server.reset();
  {
    std::lock_guard lock(tunnelsMutex);
    tunnels.clear();
  }
  setServiceClock(nullptr);
  manualClock.reset();
  SimNetworkFixture::TearDown();
}

void ServerFixture::useManualClock() {
  manualClock = std::make_unique<ManualClock>();
  setServiceClock(manualClock.get());
}

void ServerFixture::makeServer() {
  server = std::make_unique<Server>(network, killSwitch, serviceClock());
}

TunnelStarter ServerFixture::starter(std::function<void(TestTunnel&)> adjust) {
  return [this, adjust]() -> Result<std::shared_ptr<Tunnel>> {
    auto tunnel = std::make_shared<TestTunnel>(&network);
    // Runs before the server gets the tunnel, so gates and values are in place before the watchdog
    // can ask for them.
    if (adjust) adjust(*tunnel);
    std::lock_guard lock(tunnelsMutex);
    tunnels.push_back(tunnel);
    return std::shared_ptr<Tunnel>(tunnel);
  };
}

TunnelStarter ServerFixture::failingStarter(std::string error) {
  return [error]() -> Result<std::shared_ptr<Tunnel>> { return Error(error); };
}

std::vector<std::string> ServerFixture::logMessagesWithout(const std::string& prefix) const {
  std::vector<std::string> kept;
  // True from a snapshot title until the first line without the indent. Indented lines outside a
  // block are kept.
  bool inBlock = false;
  for (const std::string& message : logMessages()) {
    // Snapshot blocks (a "──" title and indented lines) are left out too.
    if (message.rfind("\u2500\u2500 ", 0) == 0) {
      inBlock = true;
      continue;
    }
    if (inBlock && message.rfind("   ", 0) == 0) continue;
    inBlock = false;
    // An empty prefix matches at position 0 of any message and would drop them all, hence the
    // check.
    if (!prefix.empty() && message.rfind(prefix, 0) == 0) continue;
    kept.push_back(message);
  }
  return kept;
}

PipeTestClient::PipeTestClient(const std::string& path) {
  auto connected = connectPipe(path);
  EXPECT_TRUE(connected.ok()) << (connected ? "" : connected.error().message());
  if (connected) _connection = std::move(connected).value();
  _reader = std::make_unique<LineReader>(_connection);
}

void PipeTestClient::send(std::string_view bytes) {
  auto sent = _connection.writeAll(bytes);
  EXPECT_TRUE(sent.ok());
}

// A blank answer line also comes back empty; atEnd() tells the end of the stream apart.
std::string PipeTestClient::readLine() {
  std::string line;
  if (_reader->next(line) != LineReader::Outcome::line) return {};
  return line;
}

std::string PipeTestClient::ask(const std::string& requestLine) {
  send(requestLine + "\n");
  return readLine();
}

void PipeTestClient::finishWriting() {
  ::shutdown(_connection.fd(), SHUT_WR);
}

// Reads from the stream to find out, so a line that is still waiting is consumed and lost.
bool PipeTestClient::atEnd() {
  std::string line;
  return _reader->next(line) == LineReader::Outcome::end;
}

void PipeServerFixture::SetUp() {
  ServerFixture::SetUp();
  startKind = [this](const PipeRequest&) { return starter()(); };
}

void PipeServerFixture::TearDown() {
  stopPipe();
  ServerFixture::TearDown();
}

void PipeServerFixture::startPipe(PipeAccess access) {
  if (!server) makeServer();
  TunnelKinds kinds;
  // Looks up `startKind` at each request, so a test can replace it after the pipe has started.
  kinds.xray = [this](const PipeRequest& request) { return startKind(request); };
  kinds.awg = kinds.xray;
  pipeServer = std::make_unique<PipeServer>(*server, kinds, pipe(), access);
  auto listening = pipeServer->listen();
  ASSERT_TRUE(listening.ok()) << listening.text();
  serving = std::thread([this] { pipeServer->serve(); });
}

void PipeServerFixture::stopPipe() {
  if (!pipeServer) return;
  // Closing the server is what lets serve() return; without it the join would wait forever. The
  // pipe server is destroyed only after its thread has ended.
  server->close();
  serving.join();
  pipeServer.reset();
}

}  // namespace brenvik::testing

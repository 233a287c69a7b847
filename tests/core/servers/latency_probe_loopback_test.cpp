// The latency probe over the real TCP connector, against listeners on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/servers/latency_probe.h"
#include "tests/core/api/loopback_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::LatencyProbe;
using zelmor::Server;
using zelmor::ServerPtr;
using zelmor::testing::LoopbackServer;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::TaskProbe;

// A listening socket on 127.0.0.1 that accepts only when the test says so.
class Listener {
public:
  explicit Listener(int backlog) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(_fd, backlog) != 0 || ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no loopback listener");
    _port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(_fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return _port; }

  // The next connection waiting in the queue, or -1 when none comes within the bound.
  int accept(int boundMs = 5000) const {
    pollfd waiting{_fd, POLLIN, 0};
    if (::poll(&waiting, 1, boundMs) != 1) return -1;
    return ::accept(_fd, nullptr, nullptr);
  }

private:
  int _fd;
  int _port = 0;
};

// A client whose connection stands in the listener's queue until the listener accepts it.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class LatencyProbeLoopbackTest : public ::testing::Test {
protected:
  void SetUp() override { LatencyProbe::resetForTesting(); }
  void TearDown() override {
    while (_clock.advanceToNext()) {
    }
    LatencyProbe::resetForTesting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static ServerPtr at(int port) {
    return Server::fromJson({{"hostname", "127.0.0.1"},
                             {"country", "DE"},
                             {"location", "Loopback"},
                             {"vless", {{"port", port}, {"uuid", "u"}, {"sni", "s"}, {"publicKey", "k"}}}});
  }

  LatencyProbe::Latency probe(int port) {
    TaskProbe<LatencyProbe::Latency> running(LatencyProbe::probe(at(port)));
    EXPECT_TRUE(runEventLoopUntil([&running] { return running.done(); }));
    return running.done() ? *running.value() : LatencyProbe::Latency(1h);
  }

  zelmor::testing::ManualClock _clock;
};

TEST_F(LatencyProbeLoopbackTest, AListenerGivesALatencyAndReceivesNoByte) {
  const Listener listener(8);
  // Virtual time stands still while the real connects run: the latency is there, and it is 0.
  EXPECT_EQ(probe(listener.port()), 0ms);
  for (int connection = 0; connection < 2; ++connection) {
    const int fd = listener.accept();
    ASSERT_GE(fd, 0) << "connect " << connection;
    pollfd readable{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    char byte = 0;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);  // closed (or reset) without a byte sent
    ::close(fd);
  }
  EXPECT_EQ(listener.accept(0), -1);  // the two connects were all
}

TEST_F(LatencyProbeLoopbackTest, AClosedPortGivesNone) {
  EXPECT_EQ(probe(LoopbackServer::closedPort()), std::nullopt);
}

TEST_F(LatencyProbeLoopbackTest, AListenerWithAFullAcceptQueueGivesNoneAfterThreeSeconds) {
  // Backlog 0 queues one connection: with it held, the next handshake is never answered.
  const Listener listener(0);
  const int held = connectTo(listener.port());
  ASSERT_GE(held, 0);
  TaskProbe<LatencyProbe::Latency> running(LatencyProbe::probe(at(listener.port())));
  for (int round = 0; round < 10; ++round)
    QCoreApplication::processEvents();
  EXPECT_FALSE(running.done());
  _clock.advance(2999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(running.done());
  _clock.advance(1ms);
  ASSERT_TRUE(running.done());
  EXPECT_EQ(*running.value(), std::nullopt);
  ::close(held);
}

}  // namespace

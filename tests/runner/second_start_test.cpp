// A second start of the real program against a first instance played by the test: the test holds
// the lock and, where a case says so, listens on the socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/runner/runner_home.h"

namespace zelmor::testing {
namespace {

class SecondStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    _lock.setStaleLockTime(0);
    ASSERT_TRUE(_lock.tryLock(0));
  }

  // What the fake first instance received from each connection, once the second start ended.
  std::vector<QByteArray> received() {
    std::vector<QByteArray> lines;
    while (_server.waitForNewConnection(0)) {
      QLocalSocket* socket = _server.nextPendingConnection();
      if (!socket) break;
      QByteArray bytes = socket->readAll();
      while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(5000))
        bytes += socket->readAll();
      bytes += socket->readAll();
      lines.push_back(bytes);
      delete socket;
    }
    return lines;
  }

  RunnerHome _home;
  QLockFile _lock{_home.lockPath()};
  QLocalServer _server;
};

struct StartCase {
  const char* name;
  QStringList arguments;
  bool sendsShow;
};

class SecondStartArguments : public SecondStartTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SecondStartArguments, EndsWithZeroAndSendsShowUnlessStartedInTheTray) {
  ASSERT_TRUE(_server.listen(_home.socketPath()));
  // No display at all: a second start that opened one would fail instead of ending with 0.
  QProcessEnvironment environment = _home.environment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const RunnerExit exit = _home.run(GetParam().arguments, environment);
  ASSERT_TRUE(exit.finished);
  EXPECT_EQ(exit.status, QProcess::NormalExit);
  EXPECT_EQ(exit.exitCode, 0) << exit.err.toStdString();
  EXPECT_EQ(exit.err, QByteArray());
  const std::vector<QByteArray> lines = received();
  if (GetParam().sendsShow) {
    EXPECT_EQ(lines, std::vector<QByteArray>{QByteArrayLiteral("show\n")});
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondStartArguments,
    ::testing::Values(StartCase{"plain", {}, true}, StartCase{"tray", {QStringLiteral("--tray")}, false},
                      StartCase{"trayAmongOthers", {QStringLiteral("-v"), QStringLiteral("--tray")}, false},
                      StartCase{"trayLookalike", {QStringLiteral("--tray-x")}, true},
                      StartCase{"trayInsideAnArgument", {QStringLiteral("x--tray")}, true},
                      StartCase{"otherArgumentsAreNotForwarded",
                                {QStringLiteral("--reset"), QStringLiteral("show\nquit")},
                                true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(SecondStartTest, NobodyListeningStillEndsWithZero) {
  const RunnerExit exit = _home.run({}, _home.environment());
  ASSERT_TRUE(exit.finished);
  EXPECT_EQ(exit.exitCode, 0) << exit.err.toStdString();
  EXPECT_FALSE(QFile::exists(_home.socketPath()));
}

TEST_F(SecondStartTest, AListenerThatNeverReadsStillEndsWithZero) {
  ASSERT_TRUE(_server.listen(_home.socketPath()));
  // Never accepted, never read: the line waits in the socket.
  const RunnerExit exit = _home.run({}, _home.environment());
  ASSERT_TRUE(exit.finished);
  EXPECT_EQ(exit.exitCode, 0) << exit.err.toStdString();
}

TEST_F(SecondStartTest, AListenerWithAFullQueueStillEndsWithZero) {
  // A first instance that hangs: it accepts nobody, and its queue of connections is full, so a
  // connect cannot complete. The second start gives up after its connect limit.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(_home.socketPath());
  std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  std::vector<int> clients;
  for (int i = 0; i < 64; ++i) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(client, 0);
    clients.push_back(client);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno == EAGAIN)
      break;
  }
  ASSERT_EQ(errno, EAGAIN) << "the queue never filled";

  const RunnerExit exit = _home.run({}, _home.environment());
  ASSERT_TRUE(exit.finished);
  EXPECT_EQ(exit.exitCode, 0) << exit.err.toStdString();
  for (const int client : clients)
    ::close(client);
  ::close(fd);
}

}  // namespace
}  // namespace zelmor::testing

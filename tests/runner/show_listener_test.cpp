/*
 * Drives a ShowListener through real local sockets and counts the show requests it emits. Client
 * and listener share one thread, so the listener makes progress only while a test runs the event
 * loop, mostly through runUntil. Time limits are crossed by advancing a manual clock, which keeps
 * the tests quick and lets them stop one millisecond short of a limit. A last test replaces a
 * socket file left behind and checks the permissions of the new one.
 */
#include "runner/show_listener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/manual_clock.h"
#include "tests/ui/run_until.h"

namespace zelmor {
namespace {

using testing::runUntil;

class ShowListenerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _path = QDir(_dir.path()).filePath(QStringLiteral("ZelmorVPN.SingleInstance"));
    // Connected before listening starts, so no request can go uncounted.
    QObject::connect(&_listener, &ShowListener::showRequested, [this] { ++_shows; });
    ASSERT_TRUE(_listener.listen(_path)) << _listener.errorString().toStdString();
  }

  std::unique_ptr<QLocalSocket> connected() {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(_path);
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // The connection can complete before the listener has accepted it.
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
  }
  static bool closedByPeer(QLocalSocket& socket) {
    return runUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                    std::chrono::seconds(10));
  }

  // Declared before the listener, so it exists when the listener is built and outlives it.
  testing::ManualClock _clock;
  QTemporaryDir _dir;
  QString _path;
  ShowListener _listener;
  int _shows = 0;
};

TEST_F(ShowListenerTest, TheShowLineAsksOnceAndEndsTheConnection) {
  auto socket = connected();
  socket->write("show\n");
  ASSERT_TRUE(runUntil([&] { return _shows == 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(closedByPeer(*socket));
}

TEST_F(ShowListenerTest, TheLineMayArriveInPieces) {
  auto socket = connected();
  socket->write("sh");
  socket->flush();
  // Makes sure the first piece has left the client; otherwise both writes could travel as one and
  // nothing would arrive in pieces.
  ASSERT_TRUE(runUntil([&] { return socket->bytesToWrite() == 0; }, std::chrono::seconds(10)));
  // Half the limit passes between the pieces, which must not close the connection.
  _clock.advance(ShowListener::lineLimit / 2);
  socket->write("ow\n");
  ASSERT_TRUE(runUntil([&] { return _shows == 1; }, std::chrono::seconds(10)));
}

struct HostileCase {
  const char* name;
  QByteArray bytes;
};

class ShowListenerHostile : public ShowListenerTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ShowListenerHostile, AnythingButTheLineIsClosedUnheeded) {
  auto socket = connected();
  socket->write(GetParam().bytes);
  // The clock is not advanced here, so the closing has to come from the bytes received and not
  // from the time limit.
  EXPECT_TRUE(closedByPeer(*socket));
  EXPECT_EQ(_shows, 0);
  // The listener still serves the next start.
  auto next = connected();
  next->write("show\n");
  EXPECT_TRUE(runUntil([&] { return _shows == 1; }, std::chrono::seconds(10)));
}

// The NUL case passes its length, 6, because a plain C string would end after "sh". The last case
// sends 4 * 1024 * 1024 = 4194304 bytes without a line end, so the listener must give up without
// waiting for one.
INSTANTIATE_TEST_SUITE_P(
    Table, ShowListenerHostile,
    ::testing::Values(HostileCase{"otherWord", "hide\n"}, HostileCase{"upperCase", "SHOW\n"},
                      HostileCase{"withArguments", "show --tray\n"}, HostileCase{"crlf", "show\r\n"},
                      HostileCase{"nulByte", QByteArray("sh\0ow\n", 6)},
                      HostileCase{"megabytes", QByteArray(4 * 1024 * 1024, 'x')}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(ShowListenerTest, AnUnfinishedLineWithoutEndIsNoRequest) {
  auto socket = connected();
  // The word is right but the newline is missing, and the newline is what completes a request.
  socket->write("show");
  socket->flush();
  socket->disconnectFromServer();
  ASSERT_TRUE(
      runUntil([&] { return socket->state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(10)));
  // Something else arriving proves the listener saw the end of the first connection.
  auto next = connected();
  next->write("show\n");
  ASSERT_TRUE(runUntil([&] { return _shows == 1; }, std::chrono::seconds(10)));
}

TEST_F(ShowListenerTest, ASilentConnectionIsClosedAfterTheLineLimit) {
  auto socket = connected();
  socket->write("sho");
  ASSERT_TRUE(runUntil([&] { return socket->bytesToWrite() == 0; }, std::chrono::seconds(10)));
  // Lets the listener accept and start timing the connection before the clock moves; otherwise its
  // limit would count from a later moment.
  QCoreApplication::processEvents();
  // Checks both sides of the limit: one millisecond short the connection is still open, and the
  // last millisecond closes it.
  _clock.advance(ShowListener::lineLimit - std::chrono::milliseconds(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(socket->state(), QLocalSocket::ConnectedState);
  _clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(closedByPeer(*socket));
  EXPECT_EQ(_shows, 0);
}

TEST_F(ShowListenerTest, SilentConnectionsCannotCrowdOutAStart) {
  // Keeps the sockets alive, since destroying one would close it and free its place.
  std::vector<std::unique_ptr<QLocalSocket>> silent;
  for (int i = 0; i < ShowListener::maxConnections; ++i)
    silent.push_back(connected());
  // One over the limit is turned away at once.
  auto crowd = connected();
  EXPECT_TRUE(closedByPeer(*crowd));
  // Once the silent ones ran out of time, a start is served again.
  _clock.advance(ShowListener::lineLimit);
  // Waiting for each closing makes sure that places are free before the next start connects.
  for (auto& socket : silent)
    EXPECT_TRUE(closedByPeer(*socket));
  auto start = connected();
  start->write("show\n");
  EXPECT_TRUE(runUntil([&] { return _shows == 1; }, std::chrono::seconds(10)));
}

TEST(ShowListenerStale, ASocketFileLeftByAKilledHolderIsReplaced) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("ZelmorVPN.SingleInstance"));
  // A bound socket whose process went without removing it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  // Copies no terminator: the zeroed struct supplies it, provided the path is shorter than
  // sun_path.
  std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  // Closing a bound Unix socket does not remove its file, which is the leftover this test needs.
  ASSERT_TRUE(QFile::exists(path));

  ShowListener listener;
  int shows = 0;
  QObject::connect(&listener, &ShowListener::showRequested, [&] { ++shows; });
  ASSERT_TRUE(listener.listen(path)) << listener.errorString().toStdString();
  QLocalSocket socket;
  socket.connectToServer(path);
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write("show\n");
  EXPECT_TRUE(runUntil([&] { return shows == 1; }, std::chrono::seconds(10)));
  // Only this user may connect.
  EXPECT_EQ(QFile::permissions(path) &
                (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
}

}  // namespace
}  // namespace zelmor

/*
 * Checks how the client socket reports each way a connection or an exchange can fail. connect
 * returns an outcome and, when connected, a socket, while exchange throws PipeFailure. Bare
 * listeners produce a stale file and a full queue, and FakePipeServer produces a hang-up and an
 * answer that does not come.
 */
#include "core/desktop/pipe_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <string>
#include <thread>

#include "core/desktop/pipe_failure.h"
#include "tests/core/desktop/fake_pipe_server.h"

namespace {

using namespace std::chrono_literals;
using zelmor::PipeFailure;
using zelmor::PipeSocket;
using zelmor::testing::FakePipeServer;
using zelmor::testing::spinUntil;

// A listening socket of the test's own, for states a real server passes through.
class Listener {
public:
  // Nothing here accepts, so connections stay in the kernel's queue and the backlog alone decides
  // when it is full.
  Listener(const std::string& path, int backlog) : _fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    EXPECT_EQ(::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(_fd, backlog), 0);
  }
  ~Listener() { ::close(_fd); }
  int fd() const { return _fd; }

private:
  int _fd;
};

class PipeSocketTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(_dir.isValid()); }
  std::string path(const char* name = "pipe") const {
    return _dir.filePath(QString::fromLatin1(name)).toStdString();
  }
  QTemporaryDir _dir;
};

TEST_F(PipeSocketTest, NoFileAndAFileNobodyListensOnAreBothNoServer) {
  EXPECT_EQ(PipeSocket::connect(path(), 2s).outcome, PipeSocket::Outcome::noServer);
  { const Listener gone(path(), 4); }  // leaves the socket file behind
  // Closing a Unix socket does not remove its file, so this connect finds a path but is refused,
  // unlike the first one, which found no file.
  const PipeSocket::Connection stale = PipeSocket::connect(path(), 2s);
  EXPECT_EQ(stale.outcome, PipeSocket::Outcome::noServer);
  EXPECT_FALSE(stale.detail.empty());
}

TEST_F(PipeSocketTest, AFullQueueIsBusyNotAbsent) {
  const Listener listener(path(), 0);
  // With a backlog of 0 one connection waits in the queue; the next finds it full.
  const PipeSocket::Connection waiting = PipeSocket::connect(path(), 1ms);
  ASSERT_EQ(waiting.outcome, PipeSocket::Outcome::connected);
  const PipeSocket::Connection refused = PipeSocket::connect(path(), 1ms);
  // Busy has to differ from noServer because a service is there and may take a later attempt.
  EXPECT_EQ(refused.outcome, PipeSocket::Outcome::busy);
  EXPECT_EQ(refused.socket, nullptr);
}

TEST_F(PipeSocketTest, AServiceThatHangsUpFailsTheExchangeWithoutASignal) {
  // The reply has no bytes and asks for a close, so the client meets the end of the stream where
  // it expects an answer.
  FakePipeServer server(path(), [](const std::string&) { return FakePipeServer::Reply{"", false, true}; });
  const PipeSocket::Connection connection = PipeSocket::connect(path(), 2s);
  ASSERT_EQ(connection.outcome, PipeSocket::Outcome::connected);
  EXPECT_THROW(connection.socket->exchange("{\"id\":1,\"method\":\"version\"}\n"), PipeFailure);
  // Writing into the closed connection fails as a value; SIGPIPE would end this process.
  try {
    // The exchange above has already failed on the closed connection, so this one starts on a
    // socket whose far end is gone.
    connection.socket->exchange(std::string(4 * 1024 * 1024, 'x') + "\n");
    ADD_FAILURE() << "the exchange succeeded";
  } catch (const PipeFailure& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("pipe ")) << failure.what();
  }
}

TEST_F(PipeSocketTest, ShutdownFromAnotherThreadWakesABlockedExchange) {
  FakePipeServer server(path(), [](const std::string&) {
    FakePipeServer::Reply reply{"{\"id\":1}\n"};
    // The server holds this answer until the client leaves, so only the shutdown below can end the
    // exchange.
    reply.hold = true;
    return reply;
  });
  const PipeSocket::Connection connection = PipeSocket::connect(path(), 2s);
  ASSERT_EQ(connection.outcome, PipeSocket::Outcome::connected);
  std::string failure;
  std::thread worker([&] {
    try {
      connection.socket->exchange("{\"id\":1,\"method\":\"status\"}\n");
    } catch (const PipeFailure& error) {
      failure = error.what();
    }
  });
  // Once the server has recorded the request, its line has been sent in full, so the shutdown hits
  // the reading half and the message must begin with "pipe read failed".
  ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 1; }));
  connection.socket->shutdown();
  // The worker writes the string without a lock, so it may be read only after the join.
  worker.join();
  EXPECT_TRUE(failure.starts_with("pipe read failed")) << failure;
}

}  // namespace

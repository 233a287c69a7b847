/*
 * Runs the service's local stream socket against the real file system and kernel: a listener binds
 * a path under the test's root, a client connects to it, and the accepted end does the writing.
 * The tests look at descriptor flags, the error on a closed peer, the mode and lifetime of the
 * socket file, and the choice of its path. The rule on who may connect is checked on plain
 * credential values, with no socket involved.
 */
#include "service/platform/pipe_socket.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

class PipeSocketTest : public testing::ServiceTestEnv {
protected:
  std::string path() const { return root() + "/ZelmorTunnel"; }
};

bool closeOnExec(int fd) {
  return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

TEST_F(PipeSocketTest, EveryDescriptorIsCloseOnExecAndAGonePeerRaisesNoSignal) {
  auto listener = PipeListener::listen(path(), PipeAccess::current());
  ASSERT_TRUE(listener.ok()) << listener.error().message();
  auto client = connectPipe(path());
  ASSERT_TRUE(client.ok());
  auto served = listener.value().accept();
  ASSERT_TRUE(served.ok());
  EXPECT_TRUE(closeOnExec(client.value().fd()));
  EXPECT_TRUE(closeOnExec(served.value().fd()));

  // With SIGPIPE at its default, a signal would end the test binary here.
  auto* previous = std::signal(SIGPIPE, SIG_DFL);
  client.value().close();
  // A default Status counts as ok, which is what lets the loop below start.
  Status written;
  // The first failed write ends the loop. Three attempts leave room for a write that is still
  // accepted after the peer has closed.
  for (int attempt = 0; attempt < 3 && written.ok(); ++attempt)
    written = served.value().writeAll("{\"id\":1}\n");
  // The handler goes back before the assertions, because a failing ASSERT leaves the test at once.
  std::signal(SIGPIPE, previous);
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().hasCode(EPIPE)) << written.error().message();
}

TEST_F(PipeSocketTest, TheSocketFileIsOnlyTheServiceUsersAndGoesWithTheListener) {
  PipeAccess access{geteuid(), std::nullopt};
  {
    // The inner block ends the listener's life, so the second stat must find no file.
    auto listener = PipeListener::listen(path(), access);
    ASSERT_TRUE(listener.ok());
    struct stat info {};
    ASSERT_EQ(stat(path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
  }
  struct stat gone {};
  EXPECT_NE(stat(path().c_str(), &gone), 0);
}

TEST_F(PipeSocketTest, ASocketLeftByAServiceThatEndedIsReplaced) {
  // A bound socket whose process is gone: the file stays, nobody listens.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path().c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  // Closing a bound Unix socket does not unlink its file, and a plain bind to that path would fail
  // with EADDRINUSE.
  close(fd);
  auto listener = PipeListener::listen(path(), PipeAccess::current());
  ASSERT_TRUE(listener.ok()) << listener.error().message();
  EXPECT_TRUE(connectPipe(path()).ok());
}

TEST_F(PipeSocketTest, PathRule) {
  setenv("ZELMOR_PIPE", "/tmp/custom/pipe", 1);
  EXPECT_EQ(pipePath(), "/tmp/custom/pipe");
  // While set, the variable decides the path by itself, so it has to go before the defaults can be
  // seen.
  unsetenv("ZELMOR_PIPE");
  // The default depends on who runs the test binary, so one run covers only one branch.
  if (geteuid() == 0) {
    EXPECT_EQ(pipePath(), "/run/zelmor/ZelmorTunnel");
  } else {
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(pipePath(), "/run/user/1000/zelmor/ZelmorTunnel");
  }
}

TEST(PipeAccess, RootTheServiceUserAndThePipeGroupMayConnect) {
  const PipeAccess access{1000, 500};
  struct Case {
    PeerCredentials peer;
    bool allowed;
  };
  const Case cases[] = {
      {{10, 0, 0, {}}, true},              // root
      {{11, 1000, 1000, {}}, true},        // the service's own user
      {{12, 1001, 500, {}}, true},         // the group as primary group
      {{13, 1001, 1001, {4, 500}}, true},  // the group among the others
      {{14, 1001, 1001, {4, 27}}, false},
      {{15, 65534, 65534, {}}, false},
  };
  for (const Case& item : cases)
    EXPECT_EQ(access.allows(item.peer), item.allowed) << item.peer.pid;
  // With no group configured, group 500 gives no access, neither as primary group nor among the
  // others.
  const PipeAccess withoutGroup{1000, std::nullopt};
  EXPECT_FALSE(withoutGroup.allows({16, 1001, 500, {500}}));
}

}  // namespace
}  // namespace brenvik

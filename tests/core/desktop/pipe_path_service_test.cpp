// The app's rule for finding the service's socket held against the service's own rule.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/desktop/pipe_path.h"
#include "service/platform/pipe_socket.h"
#include "tests/support/scoped_env.h"

namespace {

using zelmor::PipePath;
using zelmor::testing::ScopedEnv;

TEST(PipePathAgainstService, BothSidesAgreeOnTheVariable) {
  const ScopedEnv pipe("ZELMOR_PIPE", QByteArray("/tmp/zelmor-test/ZelmorTunnel"));
  EXPECT_EQ(brenvik::pipePath(), PipePath::current().toStdString());
}

TEST(PipePathAgainstService, ARootServiceListensWhereTheAppFindsTheMachineSocket) {
  if (::geteuid() != 0) GTEST_SKIP() << "the service's machine socket is root's";
  const ScopedEnv pipe("ZELMOR_PIPE", std::nullopt);
  EXPECT_EQ(brenvik::pipePath(), PipePath::resolve({}, true, PipePath::runtimeFolder()).toStdString());
}

// A service run by a user listens in that user's runtime folder, where the same user's app looks
// when there is no machine socket. Checked in a child that runs as that user.
TEST(PipePathAgainstService, AUserServiceListensWhereThatUsersAppLooks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  for (const std::optional<QByteArray>& runtime :
       {std::optional<QByteArray>("/tmp/runtime-of-nobody"), std::optional<QByteArray>()}) {
    const ScopedEnv pipe("ZELMOR_PIPE", std::nullopt);
    const ScopedEnv folder("XDG_RUNTIME_DIR", runtime);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const bool same =
          brenvik::pipePath() == PipePath::resolve({}, false, PipePath::runtimeFolder()).toStdString();
      ::_exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (runtime ? runtime->constData() : "no runtime folder");
  }
}

}  // namespace

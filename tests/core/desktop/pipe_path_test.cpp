/*
 * Checks which socket path the app chooses. resolve gets its inputs as arguments, so its order of
 * preference is tested without touching the system, while runtimeFolder and current read
 * environment variables that ScopedEnv sets for the length of a scope.
 */
#include "core/desktop/pipe_path.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace {

using zelmor::PipePath;
using zelmor::testing::ScopedEnv;

TEST(PipePath, TheVariableWinsThenTheMachineSocketThenTheRuntimeFolder) {
  const QString runtime = QStringLiteral("/run/user/1000");
  EXPECT_EQ(PipePath::resolve(QStringLiteral("/tmp/t/pipe"), true, runtime), QStringLiteral("/tmp/t/pipe"));
  EXPECT_EQ(PipePath::resolve({}, true, runtime), QStringLiteral("/run/zelmor/ZelmorTunnel"));
  EXPECT_EQ(PipePath::resolve({}, false, runtime), QStringLiteral("/run/user/1000/zelmor/ZelmorTunnel"));
}

TEST(PipePath, TheRuntimeFolderIsTheVariableElseTheUsersRunFolder) {
  {
    const ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray("/tmp/own-runtime"));
    EXPECT_EQ(PipePath::runtimeFolder(), QStringLiteral("/tmp/own-runtime"));
  }
  // Unset on purpose, since a desktop session usually has it; user 1000 then gets /run/user/1000.
  const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(PipePath::runtimeFolder(), QStringLiteral("/run/user/%1").arg(::geteuid()));
}

TEST(PipePath, CurrentFollowsTheEnvironment) {
  const ScopedEnv pipe("ZELMOR_PIPE", QByteArray("/tmp/some/ZelmorTunnel"));
  EXPECT_EQ(PipePath::current(), QStringLiteral("/tmp/some/ZelmorTunnel"));
}

}  // namespace

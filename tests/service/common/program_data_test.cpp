/*
 * Checks the choice of data folder: the ProgramData variable wins, root without it gets
 * /var/lib/zelmor, and another user without that folder gets a state folder. The last case needs a
 * process without root rights, so a forked child reports its answers to the test through a pipe.
 */
#include "service/common/program_data.h"

#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

class ProgramDataTest : public testing::ServiceTestEnv {};

TEST_F(ProgramDataTest, TheVariableWinsWhenSet) {
  EXPECT_EQ(programDataDir(), programData());
}

TEST_F(ProgramDataTest, RootUsesTheMachineFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  unsetenv("ProgramData");
  EXPECT_EQ(programDataDir(), "/var/lib/zelmor");
}

TEST_F(ProgramDataTest, AUserWithoutTheMachineFolderUsesItsStateFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  struct stat info {};
  if (stat("/var/lib/zelmor", &info) == 0) GTEST_SKIP() << "the machine folder exists here";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first: once setuid has given up root, setgid is no longer permitted.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    unsetenv("ProgramData");
    setenv("XDG_STATE_HOME", "/state/home", 1);
    std::string first = programDataDir();
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/home/someone", 1);
    std::string answer = first + "\n" + programDataDir() + "\n";
    if (write(fds[1], answer.data(), answer.size()) < 0) _exit(3);
    // _exit ends the child without running the exit handlers and test code copied from the parent.
    _exit(0);
  }
  // While the parent holds its own write end open, read never reports end of file and the loop
  // below would hang.
  close(fds[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(answer, "/state/home\n/home/someone/.local/state\n");
}

}  // namespace
}  // namespace brenvik

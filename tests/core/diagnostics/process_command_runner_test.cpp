// The system's commands as real processes on the real clock, with short time-outs.
#include "core/diagnostics/process_command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::CommandOutput;
using zelmor::ProcessCommandRunner;
using zelmor::testing::TaskProbe;

CommandOutput runToEnd(const QString& program, const QStringList& arguments,
                       std::chrono::milliseconds timeout) {
  // Declared before the probe and so destroyed after it: the running task belongs to this object
  // and must not outlive it.
  ProcessCommandRunner runner;
  TaskProbe<CommandOutput> probe(runner.run(program, arguments, timeout));
  EXPECT_TRUE(zelmor::testing::spinUntil([&probe] { return probe.done(); }));
  // A run that never ended gives an empty output, after the failed check above.
  return probe.value().value_or(CommandOutput{});
}

// Whether the process is gone (a zombie waiting for its reaper counts as gone).
bool gone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  // The kernel removes this file with the process, so failing to open it means that the process is
  // gone.
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  // The program's name stands in brackets and may itself contain brackets or spaces, so the last
  // one is searched. In "12 (sleep) Z 1" the state letter is two characters after it.
  const qsizetype end = text.lastIndexOf(')');
  return end >= 0 && text.mid(end + 2, 1) == "Z";
}

TEST(ProcessCommandRunnerTest, AHungCommandIsKilledWithEverythingItStartedAtItsTimeOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pidFile = dir.filePath(QStringLiteral("child"));
  // The command starts a child of its own and waits for it; both would run for a minute.
  const CommandOutput output = runToEnd(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $! > '%1'; echo started; wait").arg(pidFile)},
      300ms);
  EXPECT_EQ(output.error, QStringLiteral("timed out after 0.3 s, killed"));
  QFile file(pidFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Text that is no number gives 0, which the next check refuses; as a process id for kill, 0
  // would mean this process's own group.
  const qint64 child = file.readAll().trimmed().toLongLong();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(zelmor::testing::spinUntil([child] { return gone(child); }));
  // Cleans up if the check failed, so that no sleeping child outlives the test.
  if (!gone(child)) ::kill(static_cast<pid_t>(child), SIGKILL);
}

TEST(ProcessCommandRunnerTest, OutputStreamsAreKeptApartAndMissingProgramsFail) {
  const CommandOutput output = runToEnd(
      QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")}, 10s);
  // An exit code of 3 still counts as ok: the error tells whether the command ran, not what it
  // returned.
  EXPECT_TRUE(output.ok()) << output.error.toStdString();
  EXPECT_EQ(output.out, "out\n");
  EXPECT_EQ(output.err, "err\n");

  // The last two are relative paths, which count as not found even though a shell exists.
  for (const char* program : {"sc", "ipconfig", "powershell", "no-such-program-here", "bin/sh", "../sh"}) {
    SCOPED_TRACE(program);
    const CommandOutput missing = runToEnd(QLatin1String(program), {QStringLiteral("query")}, 10s);
    EXPECT_EQ(missing.error, QLatin1String(program) + QStringLiteral(": program not found"));
  }
}

TEST(ProcessCommandRunnerTest, ProgramsAreFoundInTheSystemFoldersOnly) {
  EXPECT_EQ(
      ProcessCommandRunner::resolve(QStringLiteral("sh")).value_or(QString()).startsWith(QLatin1Char('/')),
      true);
  // An absolute path is taken as it is, provided that the file exists.
  EXPECT_EQ(ProcessCommandRunner::resolve(QStringLiteral("/bin/sh")), QStringLiteral("/bin/sh"));
  EXPECT_FALSE(ProcessCommandRunner::resolve(QString()));
  EXPECT_FALSE(ProcessCommandRunner::resolve(QStringLiteral("/nonexistent/sh")));
}

}  // namespace

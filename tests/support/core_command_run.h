#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>

namespace zelmor::testing {

// What a zelmor-core process gave: its exit code (-1 when it did not exit normally or not within
// the limit) and the lines of its standard output, blank ones left out.
struct CommandRun {
  int exitCode = -1;
  QStringList lines;
};

// Runs the test binary's zelmor-core (ZELMOR_CORE_PATH) with the arguments and environment, its
// standard error passed on to the test's, and waits for it to end.
inline CommandRun runCoreCommand(const QStringList& arguments, const QProcessEnvironment& environment,
                                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  QProcess command;
  command.setProcessEnvironment(environment);
  command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  command.start(QStringLiteral(ZELMOR_CORE_PATH), arguments);
  CommandRun run;
  if (!command.waitForFinished(static_cast<int>(limit.count()))) return run;
  run.exitCode = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
  run.lines = QString::fromUtf8(command.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return run;
}

}  // namespace zelmor::testing

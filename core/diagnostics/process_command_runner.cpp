/*
 * Runs one command as a child process and gathers its output while the event loop goes on. The
 * name is looked up in fixed folders, so PATH plays no part. run then suspends until the process
 * ends, fails to start or passes its time-out, and builds the result from whichever came first.
 */
#include "core/diagnostics/process_command_runner.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#include "core/runtime/clock.h"
#include "core/runtime/completion.h"

namespace zelmor {

namespace {

// The system's program folders, in the order a root shell searches them.
const QStringList programFolders{QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin"),
                                 QStringLiteral("/usr/sbin"),       QStringLiteral("/usr/bin"),
                                 QStringLiteral("/sbin"),           QStringLiteral("/bin")};

// Keeps the start of a stream and drops the rest: with 10 bytes of room, a chunk of 50 adds its
// first 10.
void append(QByteArray& into, const QByteArray& more) {
  const qint64 room = ProcessCommandRunner::outputLimit - into.size();
  if (room > 0) into.append(more.left(room));
}

}  // namespace

std::optional<QString> ProcessCommandRunner::resolve(const QString& program) {
  if (program.contains(QLatin1Char('/'))) {
    // A relative path would depend on the current folder, so it is refused.
    if (!QDir::isAbsolutePath(program)) return std::nullopt;
    const QFileInfo info(program);
    if (info.isFile() && info.isExecutable()) return program;
    return std::nullopt;
  }
  if (program.isEmpty()) return std::nullopt;
  for (const QString& folder : programFolders) {
    const QFileInfo info(folder + QLatin1Char('/') + program);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return std::nullopt;
}

QCoro::Task<CommandOutput> ProcessCommandRunner::run(QString program, QStringList arguments,
                                                     std::chrono::milliseconds timeout) {
  CommandOutput output;
  const std::optional<QString> path = resolve(program);
  if (!path) {
    output.error = QStringLiteral("%1: program not found").arg(program);
    co_return output;
  }
  // Declared after output, so it is destroyed first; its handlers hold a reference to output.
  auto process = std::make_unique<QProcess>();
  process->setProgram(*path);
  process->setArguments(arguments);
  // A command that reads its input sees the end at once instead of waiting.
  process->setStandardInputFile(QProcess::nullDevice());
  // A group of its own, so the time-out reaches whatever the command started.
  process->setChildProcessModifier([] { ::setpgid(0, 0); });
  auto done = Completion<>::make();
  auto timedOut = std::make_shared<bool>(false);
  QProcess* raw = process.get();
  QObject::connect(raw, &QProcess::readyReadStandardOutput, raw,
                   [raw, &output] { append(output.out, raw->readAllStandardOutput()); });
  QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                   [raw, &output] { append(output.err, raw->readAllStandardError()); });
  const auto end = [done] {
    // The process and the timer may both get here; the first one counts.
    if (!done->isDone()) done->complete();
  };
  QObject::connect(raw, &QProcess::finished, raw, end);
  QObject::connect(raw, &QProcess::errorOccurred, raw, [end](QProcess::ProcessError error) {
    // A failed start sends no finished signal, so it must end the wait here. A crash does send
    // one.
    if (error == QProcess::FailedToStart) end();
  });
  process->start();
  {
    const auto expiry = Clock::current().callAfter(timeout, [raw, end, timedOut] {
      *timedOut = true;
      // The command is not reaped yet, so its id still names its group.
      const qint64 pid = raw->processId();
      if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
      end();
    });
    co_await wait(done);
  }
  if (*timedOut) {
    // The group is gone; reap the command itself.
    raw->kill();
    raw->waitForFinished(1000);
    // A limit of 20000 ms reads "timed out after 20 s, killed".
    output.error = QStringLiteral("timed out after %1 s, killed").arg(double(timeout.count()) / 1000.0);
    co_return output;
  }
  if (raw->error() == QProcess::FailedToStart) {
    output.error = raw->errorString();
    co_return output;
  }
  append(output.out, raw->readAllStandardOutput());
  append(output.err, raw->readAllStandardError());
  // A non-zero exit code is not an error here, so such a command still counts as ok.
  if (raw->exitStatus() == QProcess::CrashExit) output.error = QStringLiteral("the command crashed");
  co_return output;
}

}  // namespace zelmor

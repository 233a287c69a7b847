#pragma once

#include <optional>

#include "core/diagnostics/command_runner.h"

namespace zelmor {

// Runs a command as a child process by absolute path with an argument list, never through a
// shell, in a process group of its own: at its time-out on the current clock the whole group is
// killed, so a child that the command started cannot outlive it. Windows-only programs ("sc",
// "ipconfig", "route", "powershell", ...) have no program here and fail as a missing program does.
// Output beyond `outputLimit` per stream is dropped. Event-loop thread only.
class ProcessCommandRunner : public CommandRunner {
public:
  static constexpr qint64 outputLimit = 4 << 20;

  QCoro::Task<CommandOutput> run(QString program, QStringList arguments,
                                 std::chrono::milliseconds timeout) override;

  // The absolute path of a program found in the system's program folders (not $PATH); a name with
  // a "/" is taken as it is when it is absolute. None when there is no such program.
  static std::optional<QString> resolve(const QString& program);
};

}  // namespace zelmor

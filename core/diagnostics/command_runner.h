#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>

namespace zelmor {

// What one command gave: its output streams, or the error that kept it from finishing (it did
// not start, or ran past its time-out and was killed).
struct CommandOutput {
  QByteArray out;
  QByteArray err;
  QString error;  // null when the command ran to its end

  bool ok() const { return error.isNull(); }
};

// Runs the system's commands for the diagnostics bundle. Programs are named as Windows knows
// them or by their own name; each implementation decides what runs for a name.
class CommandRunner {
public:
  virtual ~CommandRunner() = default;
  virtual QCoro::Task<CommandOutput> run(QString program, QStringList arguments,
                                         std::chrono::milliseconds timeout) = 0;
};

}  // namespace zelmor

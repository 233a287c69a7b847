/*
 * Runs the tool as a child process, pointed at one socket through its environment, and hands back
 * its trimmed output.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <string>

namespace zelmor::testing {

// What `zelmor-pipe status` prints for the service behind the socket.
inline QString pipeStatusOf(const std::string& socket) {
  QProcess pipe;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ZELMOR_PIPE"), QString::fromStdString(socket));
  pipe.setProcessEnvironment(environment);
  pipe.start(QStringLiteral(ZELMOR_PIPE_TOOL_PATH), {QStringLiteral("status")});
  // A tool that fails to start or runs past 30 seconds gives a null string.
  if (!pipe.waitForFinished(30'000)) return {};
  return QString::fromUtf8(pipe.readAllStandardOutput()).trimmed();
}

}  // namespace zelmor::testing

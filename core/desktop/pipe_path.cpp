/*
 * Gathers the environment and file system state afresh on each call and hands it to a resolve step
 * that reads neither itself.
 */
#include "core/desktop/pipe_path.h"

#include <unistd.h>

#include <QFileInfo>

namespace zelmor {

QString PipePath::current() {
  return resolve(qEnvironmentVariable("ZELMOR_PIPE"), QFileInfo::exists(QString::fromLatin1(machineSocket)),
                 runtimeFolder());
}

QString PipePath::resolve(const QString& pipeVariable, bool machineSocketExists,
                          const QString& runtimeFolder) {
  if (!pipeVariable.isEmpty()) return pipeVariable;
  if (machineSocketExists) return QString::fromLatin1(machineSocket);
  return runtimeFolder + QStringLiteral("/zelmor/ZelmorTunnel");
}

QString PipePath::runtimeFolder() {
  const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!folder.isEmpty()) return folder;
  // For effective uid 1000, with no variable set and no machine socket, the result is
  // "/run/user/1000/zelmor/ZelmorTunnel".
  return QStringLiteral("/run/user/") + QString::number(::geteuid());
}

}  // namespace zelmor

/*
 * Works out the app's folders from environment variables, with XDG folders or Qt's standard
 * locations as fallbacks. It only computes paths and creates nothing; the environment is read
 * afresh on each call.
 */
#include "core/platform/paths.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zelmor {

namespace {

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid by
// the XDG rules), else the folder below the home folder.
QString xdgFolder(const char* variable, const QString& belowHome) {
  const QString value = qEnvironmentVariable(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + belowHome);
}

QString overridden(const char* variable, QString fallback) {
  // Unset and empty variables count alike. Unlike the XDG variables, a relative value is accepted
  // here and stays relative.
  const QString value = qEnvironmentVariable(variable);
  return value.isEmpty() ? fallback : QDir::cleanPath(value);
}

}  // namespace

QString Paths::localAppData() {
  return overridden("LOCALAPPDATA", xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")));
}

QString Paths::programData() {
  const QString machine = QString::fromLatin1(machineProgramData);
  // `isDir` is false for a plain file at that path, so only a real folder selects the machine
  // location.
  return programDataFor(qEnvironmentVariable("ProgramData"), ::geteuid() == 0, QFileInfo(machine).isDir(),
                        xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")));
}

QString Paths::programDataFor(const QString& variable, bool runsAsRoot, bool machineFolderExists,
                              const QString& stateFolder) {
  // The order matters: the variable wins even for root, so "/srv/data/" gives "/srv/data" whatever
  // the other arguments say. `stateFolder` is returned as given, already cleaned by `xdgFolder`
  // when `programData` calls.
  if (!variable.isEmpty()) return QDir::cleanPath(variable);
  if (runsAsRoot || machineFolderExists) return QString::fromLatin1(machineProgramData);
  return stateFolder;
}

QString Paths::temp() {
  return overridden("TEMP", xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")));
}

QString Paths::desktop() {
  return overridden("DESKTOP", QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString Paths::downloads() {
  return overridden("DOWNLOADS", QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString Paths::config() {
  return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

}  // namespace zelmor

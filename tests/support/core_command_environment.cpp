/*
 * Builds one list of environment variables for a folder and applies it in two ways: merged into a
 * copy of this process's environment for a QProcess, or set in this process itself through one
 * ScopedEnv per variable. Both ways call the same helper, so they agree on names and values, and
 * both write the suppression file into the folder as they do so.
 */
#include "tests/support/core_command_environment.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace zelmor::testing {

namespace {

// The variables that `coreCommandEnvironment` adds, by name.
std::vector<std::pair<const char*, QByteArray>> coreCommandVariables(const QString& folder,
                                                                     CommandKeyring keyring) {
  const QDir dir(folder);
  std::vector<std::pair<const char*, QByteArray>> variables = {
      {"ZELMOR_CONFIG", dir.filePath(QStringLiteral("zelmor.conf")).toUtf8()},
      {"LOCALAPPDATA", dir.filePath(QStringLiteral("local")).toUtf8()},
      {"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8()},
  };
  if (keyring == CommandKeyring::none)
    variables.emplace_back("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/zelmor-no-bus"));
  QFile suppressions(dir.filePath(QStringLiteral("lsan.supp")));
  // The QFile is closed, and so flushed, when the function returns, which puts the line on disk
  // before a child can start.
  if (suppressions.open(QIODevice::WriteOnly)) suppressions.write("leak:libcrypto.so\n");
  variables.emplace_back("LSAN_OPTIONS", "suppressions=" + suppressions.fileName().toUtf8());
  return variables;
}

}  // namespace

QProcessEnvironment coreCommandEnvironment(const QString& folder, CommandKeyring keyring) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : coreCommandVariables(folder, keyring))
    environment.insert(QString::fromLatin1(name), QString::fromUtf8(value));
  return environment;
}

ScopedCoreCommandEnvironment::ScopedCoreCommandEnvironment(const QString& folder, CommandKeyring keyring) {
  // ScopedEnv keeps the bare name pointer; the names are string literals, so they outlive this
  // temporary list.
  for (const auto& [name, value] : coreCommandVariables(folder, keyring))
    _variables.push_back(std::make_unique<ScopedEnv>(name, value));
}

}  // namespace zelmor::testing

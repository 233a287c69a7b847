/*
 * Gives each test a temporary folder that stands in for a user's home and runs the real program
 * inside it. The constructor lays out the folders and the configuration, environment() points a
 * process at them, and start() launches and keeps the process. Waiting for a first instance
 * combines a connection attempt on its socket with a watch on the runtime folder, so it reacts to
 * changes instead of sleeping. Preferences have to be written before the start that should read
 * them.
 */
#include "tests/runner/runner_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QTimer>

namespace zelmor::testing {

RunnerHome::RunnerHome() {
  QDir root(_dir.path());
  for (const char* folder : {"runtime", "config", "data", "state", "cache", "home"})
    root.mkpath(QString::fromLatin1(folder));
  // The XDG specification asks for mode 0700 here, and Qt can warn on stderr about any other mode,
  // which would upset tests that compare the error output exactly.
  QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Every address of the app at a port where nothing answers.
  QFile config(root.filePath(QStringLiteral("zelmor.conf")));
  if (config.open(QIODevice::WriteOnly)) {
    config.write(
        "api.bases = http://127.0.0.1:9\n"
        "analytics.host = 127.0.0.1:9\n"
        "probe.captivePortalHost = 127.0.0.1:9\n"
        "probe.speedTestHost = 127.0.0.1:9\n"
        "probe.webSiteHost = 127.0.0.1:9\n");
  }
}

// Runs before the members are destroyed, so the processes have been killed and waited for before
// the temporary folder is removed.
RunnerHome::~RunnerHome() {
  for (const auto& process : _processes) {
    if (process->state() == QProcess::NotRunning) continue;
    process->kill();
    process->waitForFinished(static_cast<int>(runLimit.count()));
  }
}

QString RunnerHome::runtimeFolder() const {
  return QDir(_dir.path()).filePath(QStringLiteral("runtime"));
}

QString RunnerHome::lockPath() const {
  return QDir(runtimeFolder()).filePath(QStringLiteral("ZelmorVPN.SingleInstance.lock"));
}

QString RunnerHome::socketPath() const {
  return QDir(runtimeFolder()).filePath(QStringLiteral("ZelmorVPN.SingleInstance"));
}

void RunnerHome::writePreferences(const QByteArray& json) const {
  QDir folder(QDir(_dir.path()).filePath(QStringLiteral("config/Zelmor")));
  // Creates the folder itself with any missing parents; the constructor makes only "config".
  folder.mkpath(QStringLiteral("."));
  QFile file(folder.filePath(QStringLiteral("preferences.json")));
  // ASSERT_TRUE needs a function returning void. It leaves only this function: the test is marked
  // failed, but its body goes on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(json);
}

void RunnerHome::writeOnboardedPreferences(const QByteArray& extra) const {
  // The object stays open until the last line. An `extra` of "a": 1 gives {...,
  // "desktop.connectOnLaunch": false, "a": 1}, so `extra` must bring no comma at either end.
  QByteArray json = "{\"isOnboardingPassed\": true, \"desktop.connectOnLaunch\": false";
  if (!extra.isEmpty()) json += ", " + extra;
  writePreferences(json + "}");
}

QProcessEnvironment RunnerHome::environment(const QString& display) const {
  const QDir root(_dir.path());
  // Starts from the real environment so that things such as PATH and library paths still work,
  // then removes what could tie a run to the user's desktop.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "LOCALAPPDATA", "ProgramData", "TEMP", "DESKTOP", "DOWNLOADS",
        "ZELMOR_COLOR_SCHEME", "ZELMOR_REDUCE_MOTION", "QT_QPA_PLATFORM", "SESSION_MANAGER", "XAUTHORITY"})
    environment.remove(QString::fromLatin1(name));
  environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
  environment.insert(QStringLiteral("ProgramData"), root.filePath(QStringLiteral("state")));
  environment.insert(QStringLiteral("ZELMOR_CONFIG"), root.filePath(QStringLiteral("zelmor.conf")));
  environment.insert(QStringLiteral("ZELMOR_PIPE"), root.filePath(QStringLiteral("no-service")));
  // Buses nobody serves: no keyring, no portal, no notifications, no sleep signals.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-session-bus")));
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-system-bus")));
  // Without a display, DISPLAY stays removed, so an offscreen run cannot reach the user's screen.
  if (display.isEmpty()) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  } else {
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  }
  return environment;
}

QProcess* RunnerHome::start(const QStringList& arguments, const QProcessEnvironment& environment) {
  auto process = std::make_unique<QProcess>();
  // The macro must expand to a string literal, since QStringLiteral works at compile time.
  process->setProgram(QStringLiteral(ZELMOR_VPN_PATH));
  process->setArguments(arguments);
  process->setProcessEnvironment(environment);
  process->setWorkingDirectory(_dir.path());
  process->start();
  process->waitForStarted(static_cast<int>(runLimit.count()));
  _processes.push_back(std::move(process));
  // The pointer is borrowed. It stays valid while the vector grows, because the vector moves the
  // owning pointers and not the processes.
  return _processes.back().get();
}

RunnerExit RunnerHome::run(const QStringList& arguments, const QProcessEnvironment& environment) {
  return finish(start(arguments, environment));
}

RunnerExit RunnerHome::finish(QProcess* process, std::chrono::milliseconds limit) {
  RunnerExit result;
  result.finished = process->waitForFinished(static_cast<int>(limit.count()));
  if (!result.finished) {
    process->kill();
    // Waits again after the kill, so that the exit code, status and output below are read from a
    // process that has ended.
    process->waitForFinished(static_cast<int>(limit.count()));
  }
  result.exitCode = process->exitCode();
  result.status = process->exitStatus();
  result.out = process->readAllStandardOutput();
  result.err = process->readAllStandardError();
  return result;
}

bool RunnerHome::listening() const {
  QLocalSocket probe;
  // This is a real connection to the first instance, dropped without writing a byte, so it carries
  // no show request.
  probe.connectToServer(socketPath(), QIODevice::WriteOnly);
  const bool connected = probe.waitForConnected(0) || probe.state() == QLocalSocket::ConnectedState;
  probe.abort();
  return connected;
}

bool RunnerHome::waitUntilListening(QProcess* process, std::chrono::milliseconds limit) const {
  return waitForFolder(
      runtimeFolder(), [this] { return listening(); }, limit, process);
}

bool waitForFolder(const QString& folder, const std::function<bool()>& condition,
                   std::chrono::milliseconds limit, QProcess* process) {
  // Watching before the first check: a change in between is not missed.
  QFileSystemWatcher watcher({folder});
  if (condition()) return true;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  // Remembers that the condition held during the loop, even if it no longer does at the final
  // check.
  bool held = false;
  const auto check = [&] {
    if (condition()) {
      held = true;
      loop.quit();
    }
  };
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  // Ends the wait early when the process dies; the last line then decides by the condition alone.
  if (process) QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  deadline.start(limit);
  // A process that has already ended will not emit finished again, so entering the loop would only
  // wait out the whole limit.
  if (!process || process->state() != QProcess::NotRunning) loop.exec();
  return held || condition();
}

}  // namespace zelmor::testing

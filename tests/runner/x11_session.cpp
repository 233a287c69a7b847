/*
 * Brings up Xvfb, openbox and trayer in that order, because each step needs the one before: the
 * clients need the display number, and the probe must be connected before it can wait for the
 * tray. _start() ends at the first failure with the reason in `_problem`, and the constructor then
 * empties `_display`, which is how a caller sees that the session failed. Processes already
 * started stay up until the destructor.
 */
#include "tests/runner/x11_session.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <chrono>

#include "tests/runner/runner_home.h"

namespace zelmor::testing {

namespace {

// Holds for each wait on its own, not for the whole start.
constexpr std::chrono::milliseconds startLimit{20000};

// A gentle stop can use this twice, once after terminate() and once after kill().
constexpr std::chrono::milliseconds stopLimit{5000};

// The tray host and the manager hold nothing worth a clean exit; the server removes its display
// lock when terminated, so it gets the chance first.
void stop(QProcess& process, bool gently) {
  // Also true of a process that was never started, so a session that failed half-way is torn down
  // by the same calls.
  if (process.state() == QProcess::NotRunning) return;
  if (gently) {
    process.terminate();
    if (process.waitForFinished(static_cast<int>(stopLimit.count()))) return;
  }
  process.kill();
  process.waitForFinished(static_cast<int>(stopLimit.count()));
}

}  // namespace

X11Session::X11Session() {
  if (!_start()) _display.clear();
}

X11Session::~X11Session() {
  // Reverse order of the start: the probe and both clients go before the server they are connected
  // to.
  _probe.reset();
  stop(_tray, false);
  stop(_manager, false);
  stop(_server, true);
}

QProcessEnvironment X11Session::_environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), _display);
  // The temporary home keeps the user's own openbox settings out of the session, and without
  // XAUTHORITY the clients do not use the credentials file of the user's display.
  environment.insert(QStringLiteral("HOME"), _dir.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.path());
  environment.remove(QStringLiteral("XAUTHORITY"));
  return environment;
}

bool X11Session::_start() {
  // Checked up front, so a missing tool is named at once instead of showing up later as a
  // time-out.
  for (const char* tool : {"Xvfb", "openbox", "trayer", "xdotool"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      _problem = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
      return false;
    }
  }
  // Xvfb picks a free display itself and writes its number when it accepts clients.
  _server.start(
      QStringLiteral("Xvfb"),
      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
       QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  QByteArray number;
  // The number may arrive in pieces, so reading goes on to the newline: "99\n" gives display
  // ":99". An early exit of Xvfb ends the loop as well.
  while (!number.contains('\n') && _server.waitForReadyRead(static_cast<int>(startLimit.count())))
    number += _server.readAllStandardOutput();
  if (!number.contains('\n')) {
    _problem =
        QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(_server.readAllStandardError());
    return false;
  }
  _display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
  _probe = std::make_unique<X11Probe>(_display);
  if (!_probe->connected()) {
    _problem = QStringLiteral("cannot connect to ") + _display;
    return false;
  }

  // openbox runs its start-up command once it manages the screen.
  const QString ready = QDir(_dir.path()).filePath(QStringLiteral("openbox-ready"));
  _manager.setProcessEnvironment(_environment());
  _manager.start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
  if (!waitForFolder(
          _dir.path(), [&] { return QFile::exists(ready); }, startLimit, &_manager)) {
    _problem =
        QStringLiteral("openbox did not start: ") + QString::fromLocal8Bit(_manager.readAllStandardError());
    return false;
  }

  _tray.setProcessEnvironment(_environment());
  _tray.start(QStringLiteral("trayer"),
              {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
               QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24")});
  // The S0 in the selection's name stands for screen 0, the one Xvfb was given.
  if (!_probe->waitFor([this] { return _probe->hasSelectionOwner("_NET_SYSTEM_TRAY_S0"); }, startLimit)) {
    _problem = QStringLiteral("trayer did not take the tray: ") +
               QString::fromLocal8Bit(_tray.readAllStandardError());
    return false;
  }
  return true;
}

QByteArray X11Session::runTool(const QString& program, const QStringList& arguments, int* exitCode) const {
  QProcess tool;
  tool.setProcessEnvironment(_environment());
  tool.start(program, arguments);
  tool.waitForFinished(static_cast<int>(startLimit.count()));
  // A crash leaves no usable exit code, so it is reported as -1.
  if (exitCode) *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  return tool.readAllStandardOutput();
}

}  // namespace zelmor::testing

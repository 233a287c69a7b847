#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "tests/runner/x11_probe.h"

namespace zelmor::testing {

// A private desktop for the tests that need a real one: Xvfb on a free display, openbox as the
// window manager (its stock key bindings: Alt+F4 closes) and trayer as the tray host. Each part is
// waited for by what it does (the display number Xvfb reports, the manager's start-up command,
// the tray selection's owner), with a limit.
class X11Session {
public:
  X11Session();
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  // Empty when the session could not be started; `problem` says why.
  QString display() const { return _display; }
  QString problem() const { return _problem; }
  X11Probe& probe() { return *_probe; }

  // Runs an X client (xdotool) on this display and gives its standard output.
  QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) const;

private:
  bool _start();
  QProcessEnvironment _environment() const;

  QTemporaryDir _dir;
  QProcess _server;
  QProcess _manager;
  QProcess _tray;
  QString _display;
  QString _problem;
  std::unique_ptr<X11Probe> _probe;
};

}  // namespace zelmor::testing

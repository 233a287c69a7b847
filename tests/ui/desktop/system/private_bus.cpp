/*
 * Writes a bus configuration into the temporary folder, starts dbus-daemon with it and takes the
 * address from the first line the daemon prints. Each early return leaves the address empty, which
 * is how callers learn of a failure. The destructor stops the daemon before the folder is removed.
 */
#include "tests/ui/desktop/system/private_bus.h"

#include <QFile>

namespace zelmor::testing {

namespace {
// Applies to each wait separately, not to the whole start or stop.
constexpr int startTimeoutMs = 10000;
}

PrivateBus::PrivateBus() {
  if (!_folder.isValid()) return;
  const QString config = _folder.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(
      QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
          .arg(_folder.path())
          .toUtf8());
  // Closing flushes the buffered text, so the daemon finds the complete file when it starts.
  file.close();
  _daemon.setProgram(QStringLiteral("/usr/bin/dbus-daemon"));
  // With --nofork the daemon stays the direct child of QProcess, so terminate and kill reach it;
  // the address goes to descriptor 1, which is the output read below.
  _daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
  _daemon.start();
  if (!_daemon.waitForStarted(startTimeoutMs)) return;
  // Output may arrive in pieces, so this waits for a whole line. It ends without one when a wait
  // times out or the daemon exits.
  while (!_daemon.canReadLine() && _daemon.waitForReadyRead(startTimeoutMs)) {
  }
  _address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
  if (_daemon.state() == QProcess::NotRunning) return;
  _daemon.terminate();
  // A daemon that ignores the polite request is killed. Waiting for the exit matters because the
  // folder with its socket is deleted after this destructor.
  if (!_daemon.waitForFinished(startTimeoutMs)) {
    _daemon.kill();
    _daemon.waitForFinished(startTimeoutMs);
  }
}

}  // namespace zelmor::testing

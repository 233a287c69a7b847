/*
 * Runs the devworld program as a child and learns its addresses from the lines it prints. start()
 * collects the bases, the authority and the hosts from standard output; writeAppConfig() joins
 * them with a token and the analytics key, which is read from the world's folder at each call, so
 * it needs a start() that succeeded. stop() ends the child and also runs from the destructor.
 */
#include "tests/support/dev_world_process.h"

#include <QFile>

namespace zelmor::testing {

DevWorldProcess::~DevWorldProcess() {
  stop();
}

bool DevWorldProcess::start(const QString& folder, const QStringList& options) {
  _folder = folder;
  _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _process.start(QStringLiteral(ZELMOR_DEVWORLD_PATH),
                 QStringList{QStringLiteral("--dir"), folder} + options);
  bool ready = false;
  // The 30 seconds limit each wait for output, not the whole start. The wait also fails when the
  // child exits or could not be started, which leaves `ready` false.
  while (!ready && _process.waitForReadyRead(30'000)) {
    // One wait may bring several lines or a part of one; a part stays in the buffer until the rest
    // arrives.
    while (_process.canReadLine()) {
      const QString line = QString::fromUtf8(_process.readLine()).trimmed();
      // Each number is the length of the prefix before it: "devworld: base " has 15 characters, so
      // mid(15) is the address alone.
      if (line.startsWith(QStringLiteral("devworld: base ")))
        _bases.append(line.mid(15));
      else if (line.startsWith(QStringLiteral("devworld: ca ")))
        _ca = line.mid(13);
      else if (line.startsWith(QStringLiteral("devworld: probe captive ")))
        _captiveHost = line.mid(24);
      else if (line.startsWith(QStringLiteral("devworld: probe downloads ")))
        _downloadsHost = line.mid(26);
      else if (line.startsWith(QStringLiteral("devworld: analytics https://")))
        _analyticsHost = line.mid(28);
      else if (line == QStringLiteral("devworld: ready"))
        ready = true;
    }
  }
  return ready && _bases.size() == 5 && !_ca.isEmpty() && !_captiveHost.isEmpty() &&
         !_downloadsHost.isEmpty();
}

bool DevWorldProcess::stop() {
  // A call after the child has ended, such as the destructor's after a test's own stop(), sends no
  // signal.
  if (_process.state() == QProcess::NotRunning) return _process.exitCode() == 0;
  _process.terminate();
  return _process.waitForFinished() && _process.exitStatus() == QProcess::NormalExit &&
         _process.exitCode() == 0;
}

QString DevWorldProcess::analyticsKey() const {
  QFile file(_folder + QStringLiteral("/analytics-key"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

QString DevWorldProcess::token() const {
  QFile file(_folder + QStringLiteral("/token"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

bool DevWorldProcess::writeAppConfig(const QString& path, const QString& token) const {
  QFile config(path);
  if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray text = "api.bases = " + _bases.join(QLatin1Char(',')).toUtf8() +
                    "\napi.accessToken = " + token.toUtf8() + "\napi.caCertificates = " + _ca.toUtf8() + "\n";
  // The network check: the captive page over plain HTTP, both downloads on the HTTPS host.
  text += "probe.captivePortalHost = " + _captiveHost.toUtf8() +
          "\nprobe.speedTestHost = " + _downloadsHost.toUtf8() +
          "\nprobe.webSiteHost = " + _downloadsHost.toUtf8() + "\nprobe.caCertificates = " + _ca.toUtf8() +
          "\n";
  text += "analytics.host = " + _analyticsHost.toUtf8() + "\nanalytics.apiKey = " + analyticsKey().toUtf8() +
          "\n";
  // write() gives -1 on an error, so that also returns false.
  return config.write(text) == text.size();
}

}  // namespace zelmor::testing

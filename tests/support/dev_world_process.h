#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zelmor::testing {

// The demo world as a real process for end-to-end tests: started in a folder of the test's, it
// prints the five API bases, the authority it made and the hosts of the network check's pages,
// and stops when the test ends.
class DevWorldProcess {
public:
  DevWorldProcess() = default;
  DevWorldProcess(const DevWorldProcess&) = delete;
  DevWorldProcess& operator=(const DevWorldProcess&) = delete;
  ~DevWorldProcess();

  // Starts the world with its files in `folder` (and any further options of devworld) and waits
  // until it says it is ready.
  bool start(const QString& folder, const QStringList& options = {});
  // Ends the world; true when it exited cleanly.
  bool stop();

  const QStringList& bases() const { return _bases; }
  const QString& ca() const { return _ca; }
  // "127.0.0.1:<port>" of the captive page (plain HTTP) and of the downloads (HTTPS).
  const QString& captiveHost() const { return _captiveHost; }
  const QString& downloadsHost() const { return _downloadsHost; }
  // "127.0.0.1:<port>" of the analytics sink (HTTPS) and the key it takes.
  const QString& analyticsHost() const { return _analyticsHost; }
  QString analyticsKey() const;
  // The access token the world expects, as it wrote it into its folder.
  QString token() const;

  // Writes an app configuration file that points the app's API, network check and analytics at this world,
  // with the given token.
  bool writeAppConfig(const QString& path, const QString& token) const;
  bool writeAppConfig(const QString& path) const { return writeAppConfig(path, token()); }

private:
  QProcess _process;
  QString _folder;
  QStringList _bases;
  QString _ca;
  QString _captiveHost;
  QString _downloadsHost;
  QString _analyticsHost;
};

}  // namespace zelmor::testing

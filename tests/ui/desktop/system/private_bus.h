#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace zelmor::testing {

// A D-Bus daemon of the test's own, listening on a socket in a private folder, with no services
// it could start: only what the test puts on it is there. Stopped when the object goes.
class PrivateBus {
public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the daemon did not start.
  QString address() const { return _address; }

private:
  QTemporaryDir _folder;
  QProcess _daemon;
  QString _address;
};

}  // namespace zelmor::testing

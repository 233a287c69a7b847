#pragma once

#include <QString>

namespace zelmor {

// Where the app looks for the tunnel service's socket: $ZELMOR_PIPE, else the machine socket
// when it exists (the service runs as root), else the socket of a service run by this user in
// the user's runtime folder. The service applies the mirror rule when it listens.
class PipePath {
public:
  static QString current();

  // The rule on its own: the variable's value (empty when unset), whether the machine socket
  // exists and the user's runtime folder.
  static QString resolve(const QString& pipeVariable, bool machineSocketExists, const QString& runtimeFolder);

  // $XDG_RUNTIME_DIR, else /run/user/<uid>.
  static QString runtimeFolder();

  static constexpr const char* machineSocket = "/run/zelmor/ZelmorTunnel";
};

}  // namespace zelmor

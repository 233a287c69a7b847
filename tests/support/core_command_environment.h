#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <memory>
#include <vector>

#include "tests/support/scoped_env.h"

namespace zelmor::testing {

// Whether a zelmor-core process run by a test reaches a keyring.
enum class CommandKeyring {
  // A session bus that does not exist: the secure store is unavailable.
  none,
  // This process's session bus (tests/core/device/with_keyring gives it a private one).
  session,
};

// The environment that keeps a zelmor-core process run by a test inside `folder`: this process's
// own with the app configuration "zelmor.conf" ($ZELMOR_CONFIG), the app log under "local"
// ($LOCALAPPDATA), the preference file under "config" ($XDG_CONFIG_HOME), the keyring as asked,
// and, under the leak checker, leave for OpenSSL's per-thread error state that threads of the
// network layer still own when the process exits (a suppression file "lsan.supp", written here).
QProcessEnvironment coreCommandEnvironment(const QString& folder,
                                           CommandKeyring keyring = CommandKeyring::none);

// The same variables set in this process while the object lives, for a command started by
// `runChild`, which passes its own environment on.
class ScopedCoreCommandEnvironment {
public:
  explicit ScopedCoreCommandEnvironment(const QString& folder, CommandKeyring keyring = CommandKeyring::none);

private:
  std::vector<std::unique_ptr<ScopedEnv>> _variables;
};

}  // namespace zelmor::testing

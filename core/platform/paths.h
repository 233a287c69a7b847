#pragma once

#include <QString>

namespace zelmor {

// The per-user and per-machine folders the app uses. Each has an environment variable of its own
// (the same name as the Windows variable where one exists) that overrides it, which is how tests
// and the demo isolate themselves; otherwise the XDG folders of the user. Nothing here ever
// resolves to a folder shared between users.
class Paths {
public:
  // $LOCALAPPDATA, else the XDG data folder ($XDG_DATA_HOME, else ~/.local/share).
  static QString localAppData();
  // $ProgramData, else "/var/lib/zelmor" when running as root or when that folder exists, else
  // the XDG state folder ($XDG_STATE_HOME, else ~/.local/state). The service uses the same rule,
  // so the app finds the service's logs in the folder "Zelmor" inside it.
  static QString programData();
  // $TEMP, else the XDG cache folder ($XDG_CACHE_HOME, else ~/.cache): never the shared /tmp.
  static QString temp();
  // $DESKTOP, else the XDG desktop folder.
  static QString desktop();
  // $DOWNLOADS, else the XDG download folder.
  static QString downloads();
  // The XDG config folder ($XDG_CONFIG_HOME, else ~/.config): where the preference store lives.
  static QString config();

  // The program-data rule on its own, for tests: the variable's value (empty when unset), whether
  // the process runs as root, whether the machine folder exists, and the XDG state folder.
  static QString programDataFor(const QString& variable, bool runsAsRoot, bool machineFolderExists,
                                const QString& stateFolder);

  static constexpr const char* machineProgramData = "/var/lib/zelmor";
};

}  // namespace zelmor

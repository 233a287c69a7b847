#pragma once

#include <QString>
#include <optional>

namespace zelmor {

// The per-user start entry: the XDG autostart entry "ZelmorVPN.desktop" in the config folder,
// which starts the running program with "--tray" at sign-in. Only the first call of a run and
// calls that change the value touch the file; a failed write is logged and tried again at the
// next call.
class Autostart {
public:
  // Writes the entry (on) or deletes it (off), unless the value is the one applied last.
  static void apply(bool on);

  // "$XDG_CONFIG_HOME/autostart/ZelmorVPN.desktop".
  static QString entryPath();
  // The entry's Exec value for a program: the path quoted as one argument, then "--tray", in the
  // form a Desktop Entry file stores it. None for a path no entry can hold (a line break, say).
  static std::optional<QString> execValue(const QString& program);

  // The program the entry starts (default: the running program).
  static void setProgramForTesting(std::optional<QString> program);
  // Forgets the value applied last, as a new run has.
  static void resetForTesting();

private:
  static QString program();
  static bool write(const QString& program);
  static bool remove();

  static inline std::optional<bool> _applied;
  static inline std::optional<QString> _programForTesting;
};

}  // namespace zelmor

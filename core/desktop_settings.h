#pragma once

#include <QString>

#include "core/runtime/change_counter.h"

namespace zelmor {

// The desktop switches and the global hotkey ("desktop.<name>" preferences) with one change
// counter. Before `load` every read gives the default and writes only raise the counter.
class DesktopSettings {
public:
  static void load();
  static bool isLoaded();

  static bool lanAccess();  // default true
  static void setLanAccess(bool on);
  static bool killSwitch();  // default false
  static void setKillSwitch(bool on);
  static bool reconnect();  // default true
  static void setReconnect(bool on);
  static bool connectOnLaunch();  // default true
  static void setConnectOnLaunch(bool on);
  static bool startWithWindows();  // default true: the autostart entry
  static void setStartWithWindows(bool on);
  static bool closeToTray();  // default true
  static void setCloseToTray(bool on);
  static bool closeAsked();           // default false
  static void setCloseAsked(bool);    // writes true whatever it is given
  static bool trayToldOnce();         // "desktop.trayTold", default false
  static void setTrayToldOnce(bool);  // writes true whatever it is given

  static QString hotkey();  // default "ctrl+alt+z"
  static void setHotkey(const QString& hotkey);
  // The hotkey for display: "ctrl+alt+z" shows as "Ctrl+Alt+Z", "f10" as "F10".
  static QString hotkeyLabel();
  static QString labelOf(const QString& hotkey);

  // Raised by one on every write, loaded or not.
  static ChangeCounter& changed();

  static void resetForTesting();

private:
  static bool _get(const QString& name, bool fallback);
  static void _set(const QString& name, bool value);
};

}  // namespace zelmor

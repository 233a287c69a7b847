#pragma once

namespace zelmor {

// Runs the desktop application until it quits and gives its exit code. `startInTray` says the
// launch asked to start in the tray; until the shell has a tray, the window shows either way.
int runDesktop(bool startInTray);

}  // namespace zelmor

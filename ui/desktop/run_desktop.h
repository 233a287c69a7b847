#pragma once

namespace zelmor {

class DesktopApp;

// How the window first appears: as the wizard until onboarding was passed, and hidden only for a
// start in the tray after onboarding (a first start in the tray still shows the wizard).
struct DesktopStart {
  bool hidden = false;
  bool wizard = false;
};
DesktopStart desktopStartOf(bool startedFromTray);

// Opens the window in its first form and puts the desktop root into it; the event loop is the
// caller's.
DesktopApp* startDesktop(bool startedFromTray);

// Runs the desktop application until it quits and gives its exit code. `startedFromTray`: the
// command line holds "--tray".
int runDesktop(bool startedFromTray);

// A second start's request: the window restored when minimised, shown, raised and active. Nothing
// before the window exists.
void activateDesktop();

}  // namespace zelmor

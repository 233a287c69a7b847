#pragma once

#include <QStringList>
#include <functional>

namespace zelmor {

// What the runner hooks into the app's start.
struct AppHooks {
  // Runs once, as soon as the application object exists and before start-up loads any store.
  // `activate` brings the app's window to the front: restored when minimised, shown, raised and
  // active. Before the window exists it does nothing (the request is not kept for later).
  std::function<void(std::function<void()> activate)> started;
};

// The app library's entry point. `arguments`: the command line after the program's name, as the
// runner decoded it. Gives the exit code: 0 after quit; 1, with one line on standard error, when
// the app cannot start (no display, a store's loader failed, no window).
int appMain(const QStringList& arguments, const AppHooks& hooks = {});

}  // namespace zelmor

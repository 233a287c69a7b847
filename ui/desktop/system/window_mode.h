#pragma once

namespace zelmor {

// The forms of the one top-level window: the full application, the first-run setup wizard and
// the tray flyout.
enum class WindowMode { app, wizard, flyout };

}  // namespace zelmor

#pragma once

#include <QIcon>
#include <array>

namespace zelmor {

// The application icon that every window of the app carries (on X11: _NET_WM_ICON), one image
// per size so the window manager never scales a large one down.
class AppIcon {
public:
  static constexpr std::array<int, 7> sizes{16, 24, 32, 48, 64, 128, 256};

  // From the images built into the program; null when they are missing.
  static QIcon make();
};

}  // namespace zelmor

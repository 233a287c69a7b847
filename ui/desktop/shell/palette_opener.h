#pragma once

#include <functional>

class QWidget;

namespace zelmor {

// How the shell opens the command palette (Ctrl+K, Ctrl+F and every page header's search field):
// the palette installs its opener here, so the shell does not depend on it. Without an opener the
// openers do nothing.
class PaletteOpener {
public:
  using Opener = std::function<void(QWidget* context)>;

  static void install(Opener opener);
  // Opens the palette over the window of `context`.
  static void open(QWidget* context);
};

}  // namespace zelmor

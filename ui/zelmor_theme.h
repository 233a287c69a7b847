#pragma once

#include <QFont>
#include <QPalette>

namespace zelmor {

// The base look of the app's toolkit, built from the palette at the moment of the call: the
// widget palette of the theme in force and the text font. Filled buttons are `FilledButton`s.
// The desktop app applies it (and its own adjustments) to the application and builds it again
// when the theme changes.
struct ZelmorTheme {
  QPalette palette;
  QFont font;
};

ZelmorTheme zelmorTheme();

}  // namespace zelmor

#pragma once

#include <QString>

namespace zelmor {

// The app's fonts are carried in its resources and registered at start-up: the text font Poppins,
// Roboto (flag placeholders) and the Material Icons font, whose icons are drawn by ligature name.
class Fonts {
public:
  // Registers every bundled font once; returns how many font files were accepted.
  static int install();

  static QString textFamily() { return QStringLiteral("Poppins"); }
  static QString placeholderFamily() { return QStringLiteral("Roboto"); }
  static QString iconFamily() { return QStringLiteral("Material Icons"); }
};

}  // namespace zelmor

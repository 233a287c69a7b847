#pragma once

#include <QFont>
#include <QPalette>
#include <QStringList>

namespace zelmor {

// The desktop app's look: the base theme with the text font Poppins and its fallbacks, a filled
// button text of Poppins 16 at weight 600, and a transparent page background, so the window's own
// background shows through.
struct DesktopTheme {
  QPalette palette;
  QFont font;
  QFont filledButtonFont;

  // Poppins, then Roboto (for the Latin, Greek and Cyrillic of the system UI fonts) and Noto Sans
  // CJK for Chinese, Japanese and Korean, in that order.
  static QStringList families();
  // The text font at a pixel size and weight, with the fallbacks.
  static QFont textFont(int pixelSize, int weight);
};

DesktopTheme desktopTheme();

}  // namespace zelmor

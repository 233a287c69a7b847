/*
 * Fills a new palette and font from the app's own colours at each call and caches nothing. Roles
 * not set here keep QPalette's defaults.
 */
#include "ui/zelmor_theme.h"

#include "ui/fonts.h"
#include "ui/palette.h"

namespace zelmor {

ZelmorTheme zelmorTheme() {
  ZelmorTheme theme;
  // Every colour group alike: the app paints its own disabled and inactive looks.
  const QColor pureWhite(0xFF, 0xFF, 0xFF);
  theme.palette.setColor(QPalette::Window, Palette::screen());
  theme.palette.setColor(QPalette::Base, Palette::white());
  theme.palette.setColor(QPalette::Text, Palette::ink());
  theme.palette.setColor(QPalette::WindowText, Palette::ink());
  theme.palette.setColor(QPalette::Highlight, Palette::accent());
  theme.palette.setColor(QPalette::Button, Palette::accent());
  // Text on the accent colour uses a literal white, not Palette::white(), which here is the Base
  // background.
  theme.palette.setColor(QPalette::ButtonText, pureWhite);
  theme.palette.setColor(QPalette::HighlightedText, pureWhite);
  theme.font = QFont(Fonts::textFamily());
  return theme;
}

}  // namespace zelmor

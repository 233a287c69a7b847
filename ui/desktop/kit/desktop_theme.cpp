/*
 * Builds the desktop's palette and fonts on top of the base theme, with one family list shared by
 * the theme font and textFont().
 */
#include "ui/desktop/kit/desktop_theme.h"

#include "ui/fonts.h"
#include "ui/zelmor_theme.h"

namespace zelmor {

QStringList DesktopTheme::families() {
  // Order matters: a glyph missing in one family is looked up in the next, so characters common to
  // the CJK fonts come from the SC one.
  return {Fonts::textFamily(), Fonts::placeholderFamily(), QStringLiteral("Noto Sans CJK SC"),
          QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK KR")};
}

QFont DesktopTheme::textFont(int pixelSize, int weight) {
  QFont font;
  font.setFamilies(families());
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Weight(weight));
  return font;
}

DesktopTheme desktopTheme() {
  const ZelmorTheme base = zelmorTheme();
  DesktopTheme theme;
  theme.palette = base.palette;
  theme.palette.setColor(QPalette::Window, Qt::transparent);
  theme.font = base.font;
  // Only the families are replaced; the base font keeps its size and weight.
  theme.font.setFamilies(DesktopTheme::families());
  theme.filledButtonFont = DesktopTheme::textFont(16, 600);
  return theme;
}

}  // namespace zelmor

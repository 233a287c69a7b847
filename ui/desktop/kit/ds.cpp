/*
 * Holds the text styles, the pane tint and the card shadow as functions that read the palette on
 * each call. A caller that stores a result keeps the old theme's colours, so read it again when
 * painting.
 */
#include "ui/desktop/kit/ds.h"

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"

namespace zelmor {

QFont TextStyle::font() const {
  return DesktopTheme::textFont(size, weight);
}

TextStyle DS::title() {
  // No colour here: the place that draws the text decides, and pageTitle() adds ink.
  return {20, 700, 1.3, std::nullopt};
}

TextStyle DS::pageTitle() {
  TextStyle style = title();
  style.color = Palette::ink();
  return style;
}

TextStyle DS::section() {
  return {14, 600, 1.4, Palette::ink()};
}

TextStyle DS::body() {
  return {14, 500, 1.45, Palette::ink()};
}

TextStyle DS::caption() {
  return {12, 400, 1.45, Palette::textSecondary()};
}

TextStyle DS::captionStrong() {
  return {12, 600, 1.45, Palette::textSecondary()};
}

TextStyle DS::link() {
  return {12, 500, 1.45, Palette::accent()};
}

QColor DS::paneTint() {
  if (Palette::dark()) return QColor::fromRgba(0xFF0B0E1A);
  QColor tint = QColor::fromRgba(0xFFEFF0F5);
  tint.setAlphaF(0.72f);
  return tint;
}

std::optional<DS::Shadow> DS::cardShadow() {
  if (Palette::dark()) return std::nullopt;
  QColor color = Palette::shadow();
  // Scales the palette's own alpha instead of replacing it: 1.0 becomes 0.05 and 0.5 becomes
  // 0.025.
  color.setAlphaF(color.alphaF() * 0.05f);
  return Shadow{color, 0, 2, 12};
}

}  // namespace zelmor

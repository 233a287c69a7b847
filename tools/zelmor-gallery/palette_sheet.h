#pragma once

#include <QImage>

namespace zelmor::gallery {

// The palette of the theme in force: one 40 × 40 swatch per role in the order of the colour
// table, six a row, each pixel exactly the role's ARGB value, then a 240 × 80 strip of the accent
// gradient below.
class PaletteSheet {
public:
  static constexpr int swatch = 40;
  static constexpr int perRow = 6;
  static constexpr int stripHeight = 80;

  static QImage render();
};

}  // namespace zelmor::gallery

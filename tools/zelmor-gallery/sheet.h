#pragma once

#include <QImage>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// A drawing's sheet in a group: its frames side by side on the screen colour of the theme in
// force, each with its caption below.
class Sheet {
public:
  // The sheet, or a null image with the errors of the first frame that could not be made.
  static QImage render(const Drawing& drawing, double scale, QStringList* errors);
};

}  // namespace zelmor::gallery

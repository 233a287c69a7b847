#pragma once

#include <QColor>
#include <QRectF>

#include "ui/widgets/globe_dial_frame.h"
#include "ui/widgets/globe_mode.h"

class QPainter;

namespace zelmor {

struct GlobeSpin;

// The globe dial's sphere: a shadow, a shaded base, a glow overlay while busy or connected, the
// dot globe and a rim, the globe turned by the dial's spin once per frame.
class GlobeDialSphere {
public:
  static GlobeMode modeOf(HeroState state);
  // The colours by state and theme (the theme in force).
  static QColor dotColour(HeroState state);
  static QColor markerColour(HeroState state);
  static QColor shadowColour(HeroState state);

  // Advances `spin` to the frame's time and paints the sphere filling `box`.
  static void paint(QPainter& painter, const QRectF& box, const GlobeDialFrame& frame, GlobeSpin& spin);
};

}  // namespace zelmor

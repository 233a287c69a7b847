#pragma once

#include <QColor>
#include <QRectF>
#include <array>
#include <vector>

class QPainter;

namespace zelmor {

// Paints the dot globe's depth bands. Each band's dots go opaque into a layer of its own (an
// anti-aliased coverage mask), which is then composited at the band's alpha: where dots overlap
// the band looks as one translucent shape (a translucent disc per dot would darken the overlaps;
// an even-odd path would punch holes in them). The layers are kept and reused from frame to frame
// while their size stays the same, and the discs are stamped straight into them, which costs a
// fraction of what the general path filler takes for a thousand tiny circles.
class DotBandPainter {
public:
  static constexpr int bands = 5;

  struct Dot {
    double x;
    double y;
    double radius;
  };
  using Bands = std::array<std::vector<Dot>, bands>;

  // Paints band j of `dots` (in the painter's coordinates, inside `area`) in `colour` at its
  // alpha times `alphas[j]`, bands 0 to 4 in that order.
  static void paint(QPainter& painter, const QRectF& area, const QColor& colour, const Bands& dots,
                    const std::array<double, bands>& alphas);
};

}  // namespace zelmor

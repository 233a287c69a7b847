/*
 * Draws one globe frame: each land point is turned by the spin's rotation, dropped if it lies at
 * or behind the rim, projected straight onto the screen and filed by depth into a band. The bands
 * then go to DotBandPainter in one call, and the marker is painted last so that it lies over the
 * dots.
 */
#include "ui/widgets/dot_globe.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/widgets/dot_band_painter.h"
#include "ui/widgets/globe_marker.h"
#include "ui/widgets/globe_rotation.h"
#include "ui/widgets/land_mask.h"

namespace zelmor {

// A negative depth would give a negative index; paint drops such dots beforehand. Depth 0.5 gives
// floor(2.5) = 2, and depth 1 gives 5, which is cut to 4.
int DotGlobe::bandOf(double depth) {
  return std::min(static_cast<int>(std::floor(bands * std::min(depth, 1.0))), bands - 1);
}

double DotGlobe::bandAlpha(int band) {
  return (band + 0.5) / bands * 0.82 + 0.18;
}

double DotGlobe::dotRadius(double depth, double r) {
  return (0.007 * std::min(depth, 1.0) + 0.01) * r;
}

void DotGlobe::paint(QPainter& painter, const QSizeF& size, const QColor& dotColour, GlobeMode mode,
                     const QColor& markerColour, bool still, double t, const GlobeSpin& spin,
                     const std::optional<GeoPoint>& point) {
  const double r = std::min(size.width(), size.height()) / 2;
  if (r <= 0) return;
  const QPointF centre(size.width() / 2, size.height() / 2);
  const double sphere = 0.97 * r;
  const GlobeRotation rotation(spin);

  // Kept between frames so that a frame allocates nothing once the first has run.
  static DotBandPainter::Bands dots;
  for (auto& band : dots)
    band.clear();
  for (const Vec3& land : LandMask::points()) {
    const Vec3 turned = rotation.apply(land);
    if (turned.z <= rimDepth) continue;
    // Screen y grows downwards, hence the minus. Centres lie within 0.97 r and dot radii reach at
    // most 0.017 r, so the dots stay inside the area given to DotBandPainter.
    dots[bandOf(turned.z)].push_back(
        {centre.x() + turned.x * sphere, centre.y() - turned.y * sphere, dotRadius(turned.z, r)});
  }
  std::array<double, bands> alphas{};
  for (int band = 0; band < bands; ++band)
    alphas[band] = bandAlpha(band);
  DotBandPainter::paint(painter, QRectF(QPointF(0, 0), size), dotColour, dots, alphas);

  if (!point) return;
  if (const auto marker = GlobeMarker::of(rotation, *point, mode, still, t, centre, r))
    marker->paint(painter, markerColour, r);
}

}  // namespace zelmor

/*
 * Shows a flag or the globe at a fixed size. The text is resolved to a carried flag once, in the
 * constructor; a paint then gets the picture in device pixels from FlagImage and leaves the round
 * clipping to FlagPainter.
 */
#include "ui/widgets/flag_circle.h"

#include <QPainter>
#include <cmath>

#include "ui/widgets/flag_asset.h"
#include "ui/widgets/flag_image.h"
#include "ui/widgets/flag_painter.h"

namespace zelmor {

FlagCircle::FlagCircle(const std::optional<QString>& code, qreal diameter, bool ring, QWidget* parent)
    : QWidget(parent), _asset(flagAsset(code)), _diameter(diameter), _ring(ring) {
  setFixedSize(sizeHint());
}

QSize FlagCircle::sizeHint() const {
  const int side = static_cast<int>(std::ceil(_diameter));
  return QSize(side, side);
}

void FlagCircle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box(0, 0, _diameter, _diameter);
  const FlagPainter::Ring ring = _ring ? FlagPainter::Ring::under : FlagPainter::Ring::none;
  if (_asset) {
    // Device pixels, rounded up: a diameter of 40 at a ratio of 1.5 asks for 60.
    const int side = static_cast<int>(std::ceil(_diameter * FlagImage::pixelRatio(painter)));
    FlagPainter::paintImage(painter, box, FlagImage::asset(*_asset, side), ring);
  } else {
    FlagPainter::paintGlobe(painter, box, ring);
  }
}

}  // namespace zelmor

/*
 * Builds the glow from two blurred discs and paints it as one image behind the dial. The reach is
 * worked out from the discs' own size, offset, blur and alpha, and the same figure sets the
 * image's margin, so a changed disc carries through to both. Blurring is done only when the cache
 * calls for the image; a fade merely changes the opacity it is drawn with.
 */
#include "ui/widgets/globe_night_glow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "ui/palette.h"
#include "ui/widgets/blur_cache.h"
#include "ui/widgets/image_blur.h"

namespace zelmor {

namespace {

struct Disc {
  double diameter;  // times D
  double dx, dy;    // the centre's offset, times D
  double alpha;
  double sigma;  // logical pixels
};

constexpr Disc kAccentDisc{0.85, 0, 0, 0.45, 60};
constexpr Disc kWarmDisc{1, 0.12, 0.1, 0.25, 80};
constexpr QRgb kWarm = 0xFF7B5CFF;

// How many sigmas past a blurred edge of `alpha` the alpha falls below 1/255: the tail of a
// Gaussian across a straight edge, which a disc's edge never exceeds.
double sigmasToFade(double alpha) {
  // Halves the range 60 times, keeping the alpha above the limit at low and not above it at high,
  // so high is the side to return. An alpha of 0.45 gives about 2.38 sigmas, 0.25 about 2.15.
  double low = 0;
  double high = 10;
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    (alpha * 0.5 * std::erfc(mid / std::sqrt(2.0)) > 1.0 / 255 ? low : high) = mid;
  }
  return high;
}

double discReach(const Disc& disc, double size) {
  // With a side of 300 the accent disc reaches 102 + 143 - 150, about 95, and the warm one 28.8 +
  // 120 + 172 - 150, about 171. The larger offset is used for all sides.
  const double d = 0.8 * size;
  return std::max(std::abs(disc.dx), std::abs(disc.dy)) * d + disc.diameter * d / 2 +
         disc.sigma * sigmasToFade(disc.alpha) - size / 2;
}

QImage blurredDisc(const Disc& disc, const QColor& colour, const QSizeF& canvas, double size, qreal ratio) {
  QImage image((canvas * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(ratio);
  {
    // The block ends this painter before the blur reads the image.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = colour;
    fill.setAlphaF(static_cast<float>(disc.alpha));
    painter.setBrush(fill);
    const double d = 0.8 * size;
    const QPointF centre(canvas.width() / 2 + disc.dx * d, canvas.height() / 2 + disc.dy * d);
    painter.drawEllipse(centre, disc.diameter * d / 2, disc.diameter * d / 2);
  }
  // The sigma is in logical pixels, the image in device pixels.
  return ImageBlur::blurred(image, disc.sigma * ratio);
}

}  // namespace

double GlobeNightGlow::reach(double size) {
  return std::max(discReach(kAccentDisc, size), discReach(kWarmDisc, size));
}

void GlobeNightGlow::paint(QPainter& painter, const QRectF& square, double opacity) {
  if (opacity <= 0 || square.isEmpty()) return;
  const double size = std::min(square.width(), square.height());
  const double margin = std::ceil(reach(size));
  const QSizeF canvas(size + 2 * margin, size + 2 * margin);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The accent colour is part of the name, so another accent gets its own image.
  const BlurCache::Key key{QStringLiteral("globe night glow %1").arg(Palette::accent().rgba(), 8, 16),
                           canvas.toSize(), ratio, Palette::dark()};
  const QImage glow = BlurCache::image(key, [&] {
    QImage both = blurredDisc(kWarmDisc, QColor::fromRgba(kWarm), canvas, size, ratio);
    const QImage accent = blurredDisc(kAccentDisc, Palette::accent(), canvas, size, ratio);
    QPainter painter(&both);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);  // the accent disc lies below
    // Both images share canvas and ratio, so drawing at the origin lines the discs up.
    painter.drawImage(QPointF(0, 0), accent);
    return both;
  });
  painter.save();
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(square.center() - QPointF(canvas.width() / 2, canvas.height() / 2), glow);
  painter.restore();
}

}  // namespace zelmor

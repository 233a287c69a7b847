#include "ui/widgets/dot_band_painter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zelmor {

namespace {

// The bands' layers, kept between frames: one coverage mask per band (a dot's inside is 255, its
// edge anti-aliased; where dots overlap the larger coverage counts, so the band is one shape),
// and the image they are composited into. The masks are interleaved, byte j of a pixel's word
// being band j's, so that the compositing reads one word per pixel and skips empty ones at once.
struct Layers {
  int width = 0;
  int height = 0;
  qreal ratio = 0;
  std::vector<std::uint64_t> masks;
  QImage composite;

  void fit(int w, int h, qreal r) {
    if (w == width && h == height && r == ratio) return;
    width = w;
    height = h;
    ratio = r;
    masks.assign(static_cast<std::size_t>(w) * h, 0);
    composite = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    composite.setDevicePixelRatio(r);
  }
};

Layers& layers() {
  static Layers instance;
  return instance;
}

// The pixels a dot touches, clipped to the layer.
struct Span {
  int x0, y0, x1, y1;  // x1 and y1 exclusive
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Span spanOf(double cx, double cy, double radius, int width, int height) {
  return {std::max(0, static_cast<int>(std::floor(cx - radius - 0.5))),
          std::max(0, static_cast<int>(std::floor(cy - radius - 0.5))),
          std::min(width, static_cast<int>(std::ceil(cx + radius + 0.5))),
          std::min(height, static_cast<int>(std::ceil(cy + radius + 0.5)))};
}

// A disc into a mask: each pixel's coverage from its centre's distance to the edge, kept where
// it is larger than what the mask holds.
void stamp(std::vector<std::uint64_t>& masks, int band, int width, const Span& span, double cx, double cy,
           double radius) {
  for (int y = span.y0; y < span.y1; ++y) {
    const double dy = y + 0.5 - cy;
    // Bytes of the words may be read and written as such.
    auto* row = reinterpret_cast<std::uint8_t*>(masks.data() + static_cast<std::size_t>(y) * width);
    for (int x = span.x0; x < span.x1; ++x) {
      const double dx = x + 0.5 - cx;
      const double coverage = std::clamp(radius + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
      const auto value = static_cast<std::uint8_t>(coverage * 255 + 0.5);
      std::uint8_t& cell = row[static_cast<std::size_t>(x) * 8 + band];
      cell = std::max(cell, value);
    }
  }
}

}  // namespace

static_assert(DotBandPainter::bands == 5, "the compositing loop reads five masks");

void DotBandPainter::paint(QPainter& painter, const QRectF& area, const QColor& colour, const Bands& dots,
                           const std::array<double, bands>& alphas) {
  if (area.isEmpty() || colour.alpha() == 0) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPointF origin(std::floor(area.left()), std::floor(area.top()));
  const int width = static_cast<int>(std::ceil((std::ceil(area.right()) - origin.x()) * ratio));
  const int height = static_cast<int>(std::ceil((std::ceil(area.bottom()) - origin.y()) * ratio));
  Layers& layer = layers();
  layer.fit(width, height, ratio);

  // Each band's dots, opaque, into its mask; `touched` bounds what the frame covers.
  Span touched{width, height, 0, 0};
  std::fill(layer.masks.begin(), layer.masks.end(), 0);
  for (int band = 0; band < bands; ++band) {
    for (const Dot& dot : dots[band]) {
      const double cx = (dot.x - origin.x()) * ratio;
      const double cy = (dot.y - origin.y()) * ratio;
      const double radius = dot.radius * ratio;
      const Span span = spanOf(cx, cy, radius, width, height);
      if (span.empty()) continue;
      stamp(layer.masks, band, width, span, cx, cy, radius);
      touched = {std::min(touched.x0, span.x0), std::min(touched.y0, span.y0), std::max(touched.x1, span.x1),
                 std::max(touched.y1, span.y1)};
    }
  }
  if (touched.empty()) return;

  // The bands in order, each at its alpha over those before it. They share one colour, so the
  // result is that colour at 1 - the product of (1 - each band's alpha), read from a table per
  // band of what each coverage lets through.
  std::array<std::array<float, 256>, bands> through{};
  for (int band = 0; band < bands; ++band) {
    const double scale = colour.alphaF() * alphas[band] / 255;
    for (int m = 0; m < 256; ++m)
      through[band][m] = static_cast<float>(1 - m * scale);
  }
  const QRgb opaque = colour.rgb();
  layer.composite.fill(Qt::transparent);
  for (int y = touched.y0; y < touched.y1; ++y) {
    QRgb* out = reinterpret_cast<QRgb*>(layer.composite.scanLine(y));
    const std::uint64_t* row = layer.masks.data() + static_cast<std::size_t>(y) * width;
    for (int x = touched.x0; x < touched.x1; ++x) {
      if (row[x] == 0) continue;
      const auto* m = reinterpret_cast<const std::uint8_t*>(row + x);
      const float clear =
          through[0][m[0]] * through[1][m[1]] * through[2][m[2]] * through[3][m[3]] * through[4][m[4]];
      const int alpha = static_cast<int>((1 - clear) * 255 + 0.5f);
      if (alpha > 0) out[x] = qPremultiply(qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), alpha));
    }
  }
  // Only the part that holds dots.
  const QRectF source(touched.x0, touched.y0, touched.x1 - touched.x0, touched.y1 - touched.y0);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(origin + source.topLeft() / ratio, source.size() / ratio), layer.composite,
                    source);
  painter.restore();
}

}  // namespace zelmor

#include "ui/widgets/image_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zelmor {

namespace {

// From this sigma on the blur runs at 1 / floor(sigma / 4) of the resolution, so the boxes stay
// about seven pixels wide or more and keep a Gaussian's shape.
constexpr double reducedFrom = 8;

// Four premultiplied channels per pixel, as floats.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> values;

  Plane(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h * 4, 0.0f) {}
  float* pixel(int x, int y) { return &values[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const float* pixel(int x, int y) const { return &values[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Plane planeOf(const QImage& image) {
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  Plane plane(source.width(), source.height());
  for (int y = 0; y < source.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      float* p = plane.pixel(x, y);
      p[0] = static_cast<float>(qAlpha(line[x]));
      p[1] = static_cast<float>(qRed(line[x]));
      p[2] = static_cast<float>(qGreen(line[x]));
      p[3] = static_cast<float>(qBlue(line[x]));
    }
  }
  return plane;
}

QImage imageOf(const Plane& plane) {
  QImage image(plane.width, plane.height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < plane.height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < plane.width; ++x) {
      const float* p = plane.pixel(x, y);
      const int a = std::clamp(static_cast<int>(std::lround(p[0])), 0, 255);
      const auto channel = [a](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, a); };
      line[x] = qRgba(channel(p[1]), channel(p[2]), channel(p[3]), a);
    }
  }
  return image;
}

// One box pass: 2 · radius + 1 full taps and one tap of weight `edge` at each end, so its
// variance can be any value, not only that of an odd whole width.
struct Box {
  int radius = 0;
  double edge = 0;
};

// Three equal boxes whose variances add up to sigma² exactly.
Box boxFor(double sigma) {
  const double variance = sigma * sigma / 3;
  const int radius = std::max(0, static_cast<int>(std::floor((std::sqrt(12 * variance + 1) - 1) / 2)));
  const double r = radius;
  const double inner = r * (r + 1) * (2 * r + 1) / 3;  // the sum of i² over the full taps
  const double edge = (variance * (2 * r + 1) - inner) / (2 * ((r + 1) * (r + 1) - variance));
  return Box{radius, std::clamp(edge, 0.0, 1.0)};
}

// One box pass along x (`horizontal`) or y; zero beyond the edges.
void boxPass(Plane& plane, const Box& box, bool horizontal) {
  if (box.radius == 0 && box.edge == 0) return;
  const int radius = box.radius;
  const int length = horizontal ? plane.width : plane.height;
  const int lines = horizontal ? plane.height : plane.width;
  const double edge = box.edge;
  const double scale = 1.0 / (2 * radius + 1 + 2 * edge);
  std::vector<float> line(static_cast<std::size_t>(length) * 4);
  const auto value = [&](int i, int c) -> double {
    return i < 0 || i >= length ? 0.0 : line[static_cast<std::size_t>(i) * 4 + c];
  };
  for (int l = 0; l < lines; ++l) {
    const auto at = [&](int i) { return horizontal ? plane.pixel(i, l) : plane.pixel(l, i); };
    for (int i = 0; i < length; ++i)
      std::copy_n(at(i), 4, &line[static_cast<std::size_t>(i) * 4]);
    std::array<double, 4> sum{};
    for (int i = 0; i <= std::min(radius, length - 1); ++i) {
      for (int c = 0; c < 4; ++c)
        sum[c] += value(i, c);
    }
    for (int i = 0; i < length; ++i) {
      float* out = at(i);
      for (int c = 0; c < 4; ++c) {
        const double ends = edge > 0 ? edge * (value(i - radius - 1, c) + value(i + radius + 1, c)) : 0.0;
        out[c] = static_cast<float>((sum[c] + ends) * scale);
        sum[c] += value(i + radius + 1, c) - value(i - radius, c);
      }
    }
  }
}

// Area-averaging reduction to `width` x `height`: every source pixel spreads over the target
// pixels it overlaps, so the mapping is symmetric and keeps the total (divided by the area ratio).
Plane reduced(const Plane& source, int width, int height) {
  const double kx = static_cast<double>(source.width) / width;
  const double ky = static_cast<double>(source.height) / height;
  Plane across(width, source.height);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double start = x * kx;
      const double end = (x + 1) * kx;
      std::array<double, 4> sum{};
      for (int j = static_cast<int>(std::floor(start));
           j < std::min(source.width, static_cast<int>(std::ceil(end))); ++j) {
        const double weight = std::min(end, j + 1.0) - std::max(start, static_cast<double>(j));
        const float* p = source.pixel(j, y);
        for (int c = 0; c < 4; ++c)
          sum[c] += weight * p[c];
      }
      float* out = across.pixel(x, y);
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<float>(sum[c] / kx);
    }
  }
  Plane result(width, height);
  for (int y = 0; y < height; ++y) {
    const double start = y * ky;
    const double end = (y + 1) * ky;
    for (int x = 0; x < width; ++x) {
      std::array<double, 4> sum{};
      for (int j = static_cast<int>(std::floor(start));
           j < std::min(source.height, static_cast<int>(std::ceil(end))); ++j) {
        const double weight = std::min(end, j + 1.0) - std::max(start, static_cast<double>(j));
        const float* p = across.pixel(x, j);
        for (int c = 0; c < 4; ++c)
          sum[c] += weight * p[c];
      }
      float* out = result.pixel(x, y);
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<float>(sum[c] / ky);
    }
  }
  return result;
}

// Bilinear enlargement with pixel centres aligned; zero beyond the edges.
Plane enlarged(const Plane& source, int width, int height) {
  const double kx = static_cast<double>(width) / source.width;
  const double ky = static_cast<double>(height) / source.height;
  const auto sample = [&](int x, int y, int c) -> float {
    if (x < 0 || y < 0 || x >= source.width || y >= source.height) return 0.0f;
    return source.pixel(x, y)[c];
  };
  Plane result(width, height);
  for (int y = 0; y < height; ++y) {
    const double v = (y + 0.5) / ky - 0.5;
    const int y0 = static_cast<int>(std::floor(v));
    const double fy = v - y0;
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5) / kx - 0.5;
      const int x0 = static_cast<int>(std::floor(u));
      const double fx = u - x0;
      float* out = result.pixel(x, y);
      for (int c = 0; c < 4; ++c) {
        const double top = sample(x0, y0, c) * (1 - fx) + sample(x0 + 1, y0, c) * fx;
        const double bottom = sample(x0, y0 + 1, c) * (1 - fx) + sample(x0 + 1, y0 + 1, c) * fx;
        out[c] = static_cast<float>(top * (1 - fy) + bottom * fy);
      }
    }
  }
  return result;
}

// The area reduction adds a variance of 1/12 and the bilinear enlargement 1/6 (in reduced
// pixels): the boxes make up the rest.
double boxSigma(double sigma, double factor) {
  const double scaled = sigma / factor;
  if (factor <= 1) return scaled;
  return std::sqrt(std::max(scaled * scaled - 0.25, 0.0));
}

}  // namespace

int ImageBlur::reach(double sigma) {
  return static_cast<int>(std::ceil(3 * std::max(sigma, 0.0)));
}

QImage ImageBlur::blurred(const QImage& image, double sigma) {
  if (image.isNull()) return {};
  if (sigma <= 0) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return copy;
  }
  const int factor = sigma >= reducedFrom ? static_cast<int>(std::floor(sigma / 4)) : 1;
  const Plane full = planeOf(image);
  const int width = std::max(1, (full.width + factor - 1) / factor);
  const int height = std::max(1, (full.height + factor - 1) / factor);
  Plane plane = factor > 1 ? reduced(full, width, height) : full;
  const double kx = static_cast<double>(full.width) / width;
  const double ky = static_cast<double>(full.height) / height;
  const Box across = boxFor(boxSigma(sigma, kx));
  const Box down = boxFor(boxSigma(sigma, ky));
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(plane, across, true);
    boxPass(plane, down, false);
  }
  if (factor > 1) plane = enlarged(plane, full.width, full.height);
  QImage result = imageOf(plane);
  result.setDevicePixelRatio(image.devicePixelRatio());
  return result;
}

}  // namespace zelmor

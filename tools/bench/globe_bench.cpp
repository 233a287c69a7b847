// Frames of the dot globe and the globe dial as the home page shows them at their largest.
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>

#include <benchmark/benchmark.h>

#include "ui/app_theme.h"
#include "ui/palette.h"
#include "ui/widgets/dot_globe.h"
#include "ui/widgets/geo_point.h"
#include "ui/widgets/globe_dial_painter.h"
#include "ui/widgets/globe_dial_sphere.h"
#include "ui/widgets/globe_spin.h"

namespace zelmor {
namespace {

constexpr double frameSeconds = 1.0 / 60;

// Seconds per bare fill of `image`, timed now, in the same run as the frames it is compared with.
double fillSeconds(QImage& image) {
  constexpr int fills = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < fills; ++i) {
    image.fill(Qt::transparent);
    benchmark::DoNotOptimize(image.constBits());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / fills;
}

// The globe of the largest dial: 240 px, connected, marking London.
void BM_DotGlobeFrame(benchmark::State& state) {
  constexpr int side = 240;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  const auto london = GeoPoint::city(QStringLiteral("London"));
  // The connected dial's colours.
  const QColor dots = GlobeDialSphere::dotColour(HeroState::connected);
  const QColor marker = GlobeDialSphere::markerColour(HeroState::connected);
  GlobeSpin spin;
  double t = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += frameSeconds;
    spin.advance(GlobeMode::protected_, london, false, t);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DotGlobe::paint(painter, QSizeF(side, side), dots, GlobeMode::protected_, marker, false, t, spin, london);
  }
  const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                       static_cast<double>(state.iterations());
  state.counters["side"] = side;
  state.counters["canvas"] = side;
  state.counters["ratio"] = frame / fillSeconds(image);
}
BENCHMARK(BM_DotGlobeFrame)->Unit(benchmark::kMillisecond);

// The home page's largest dial (0.87 of a 360 wide column), connected, in the dark theme with its
// night glow, marking London; the image holds the square and its bleed.
void BM_GlobeDialFrame(benchmark::State& state) {
  QCoro::waitFor(AppTheme::choose(AppTheme::Choice::dark));
  constexpr double size = 313;
  const double bleed = std::ceil(GlobeDialPainter::bleed(size, Palette::dark()));
  const int side = static_cast<int>(size + 2 * bleed);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  GlobeDialFrame frame;
  frame.size = size;
  frame.state = HeroState::connected;
  frame.point = GeoPoint::city(QStringLiteral("London"));
  frame.glow = 1;
  frame.lit = 1;
  GlobeSpin spin;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame.t += frameSeconds;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(bleed, bleed);
    GlobeDialPainter::paint(painter, frame, spin);
  }
  const double frameTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
  state.counters["side"] = size;
  state.counters["canvas"] = side;
  state.counters["ratio"] = frameTime / fillSeconds(image);
}
BENCHMARK(BM_GlobeDialFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelmor

// Frames of the dot globe and the globe dial as the home page shows them at their largest.
#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <cmath>

#include "tools/bench/drawing_bench/frame_bench.h"
#include "ui/app_theme.h"
#include "ui/palette.h"
#include "ui/widgets/dot_globe.h"
#include "ui/widgets/geo_point.h"
#include "ui/widgets/globe_dial_painter.h"
#include "ui/widgets/globe_dial_sphere.h"
#include "ui/widgets/globe_spin.h"

namespace {

using zelmor::AppTheme;
using zelmor::DotGlobe;
using zelmor::GeoPoint;
using zelmor::GlobeDialFrame;
using zelmor::GlobeDialPainter;
using zelmor::GlobeDialSphere;
using zelmor::GlobeMode;
using zelmor::GlobeSpin;
using zelmor::HeroState;
using zelmor::bench::FrameBench;

// The globe of the largest dial: 240 px, connected, marking London.
void BM_DotGlobeFrame(benchmark::State& state) {
  constexpr int side = 240;
  const auto london = GeoPoint::city(QStringLiteral("London"));
  // The connected dial's colours.
  const QColor dots = GlobeDialSphere::dotColour(HeroState::connected);
  const QColor marker = GlobeDialSphere::markerColour(HeroState::connected);
  GlobeSpin spin;
  FrameBench bench(side);
  bench.run(state, [&](QPainter& painter, const QSizeF& size, double t) {
    spin.advance(GlobeMode::protected_, london, false, t);
    painter.setRenderHint(QPainter::Antialiasing);
    DotGlobe::paint(painter, size, dots, GlobeMode::protected_, marker, false, t, spin, london);
  });
  state.counters["side"] = side;
}
BENCHMARK(BM_DotGlobeFrame)->Unit(benchmark::kMillisecond);

// The home page's largest dial (0.87 of a 360 wide column), connected, in the dark theme with its
// night glow, marking London; the image holds the square and its bleed.
void BM_GlobeDialFrame(benchmark::State& state) {
  QCoro::waitFor(AppTheme::choose(AppTheme::Choice::dark));
  constexpr double size = 313;
  const double bleed = std::ceil(GlobeDialPainter::bleed(size, zelmor::Palette::dark()));
  GlobeDialFrame frame;
  frame.size = size;
  frame.state = HeroState::connected;
  frame.point = GeoPoint::city(QStringLiteral("London"));
  frame.glow = 1;
  frame.lit = 1;
  GlobeSpin spin;
  FrameBench bench(static_cast<int>(size + 2 * bleed));
  bench.run(state, [&](QPainter& painter, const QSizeF&, double t) {
    frame.t = t;
    painter.translate(bleed, bleed);
    GlobeDialPainter::paint(painter, frame, spin);
  });
  state.counters["side"] = size;
  AppTheme::resetForTesting();
}
BENCHMARK(BM_GlobeDialFrame)->Unit(benchmark::kMillisecond);

}  // namespace

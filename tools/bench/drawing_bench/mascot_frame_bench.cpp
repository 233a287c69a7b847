// One frame of the mascot at the home page's largest size: celebrate (hops, sparkles, swinging
// arms) in the dark theme (the body's glow is blurred every frame).
#include <benchmark/benchmark.h>

#include <QCoroTask>

#include "tools/bench/drawing_bench/frame_bench.h"
#include "ui/app_theme.h"
#include "ui/widgets/mascot_painter.h"
#include "ui/widgets/mascot_state.h"

namespace {

using zelmor::AppTheme;
using zelmor::MascotMood;
using zelmor::MascotPainter;
using zelmor::MascotState;
using zelmor::bench::FrameBench;

// 0.26 of a 360-pixel column.
constexpr int side = 94;
constexpr int canvas = 150;

void BM_MascotFrame(benchmark::State& state) {
  QCoro::waitFor(AppTheme::choose(AppTheme::Choice::dark));
  const MascotState mascot(MascotMood::celebrate);
  FrameBench bench(canvas);
  bench.run(state, [&](QPainter& painter, const QSizeF& size, double t) {
    // The drawing's canvas is 1.6 sides, centred on the image.
    const double drawn = 1.6 * side;
    painter.translate((size.width() - drawn) / 2, (size.height() - drawn) / 2);
    MascotPainter::paintFrame(painter, QSizeF(drawn, drawn), mascot.frame(t, false));
  });
  state.counters["side"] = side;
  AppTheme::resetForTesting();
}
BENCHMARK(BM_MascotFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

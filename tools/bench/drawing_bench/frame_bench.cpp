/*
 * Times a drawing by painting it over and over into one image and dividing the CPU time per frame
 * by that of a bare fill. A run paints warm-up frames, times the fills, then times the benchmark
 * loop, all on the same image.
 */
#include "tools/bench/drawing_bench/frame_bench.h"

#include <time.h>

namespace zelmor::bench {

namespace {

// The CPU time of the whole process, the painting threads of the toolkit included, so the ratio
// holds on a machine that is busy with other work.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

FrameBench::FrameBench(int side, qreal devicePixelRatio)
    : _image(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied) {
  _image.setDevicePixelRatio(devicePixelRatio);
}

void FrameBench::paintFrame(const Paint& paint, double t) {
  _image.fill(Qt::transparent);
  // The painter ends with this function, so the frame is finished before the image is read or
  // cleared again.
  QPainter painter(&_image);
  paint(painter, _image.deviceIndependentSize(), t);
}

double FrameBench::bareFillSeconds() {
  constexpr int fills = 20000;
  const double start = cpuSeconds();
  for (int i = 0; i < fills; ++i) {
    _image.fill(Qt::transparent);
    benchmark::DoNotOptimize(_image.constBits());
    benchmark::ClobberMemory();
  }
  return (cpuSeconds() - start) / fills;
}

void FrameBench::run(benchmark::State& state, const Paint& paint) {
  double t = 0;
  // The time carries on into the measured loop: 120 frames of 1/60 s put its first frame at about
  // 2 s.
  for (int i = 0; i < warmFrames; ++i, t += frameSeconds)
    paintFrame(paint, t);
  const double fill = bareFillSeconds();

  std::int64_t frames = 0;
  const double start = cpuSeconds();
  for (auto _ : state) {
    paintFrame(paint, t);
    benchmark::DoNotOptimize(_image.constBits());
    t += frameSeconds;
    ++frames;
  }
  // No frames or an unmeasurably short fill gives 0 instead of a division by zero.
  const double frame = frames > 0 ? (cpuSeconds() - start) / static_cast<double>(frames) : 0;
  state.counters["canvas"] = _image.deviceIndependentSize().width();
  state.counters["ratio"] = fill > 0 ? frame / fill : 0;
}

}  // namespace zelmor::bench

#pragma once

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <functional>

namespace zelmor::bench {

// The harness of a drawing's frame benchmark: every iteration clears one square premultiplied
// ARGB image and paints one frame into it, the time advancing 1/60 s per iteration. Frames are
// painted before the timing starts, so caches are warm. It sets the counters `canvas` (the
// image's side) and `ratio`: the CPU time of a frame over that of a bare fill of the same image,
// timed in the same run, so the figure means something on any machine.
class FrameBench {
public:
  static constexpr double frameSeconds = 1.0 / 60;
  static constexpr int warmFrames = 120;

  // Paints the frame at time `t` onto `painter`, whose device is the image (`canvas` its size).
  using Paint = std::function<void(QPainter& painter, const QSizeF& canvas, double t)>;

  explicit FrameBench(int side, qreal devicePixelRatio = 1);

  void run(benchmark::State& state, const Paint& paint);

  const QImage& image() const { return _image; }

private:
  // Seconds per fill of the image with transparent pixels, as the frames clear it.
  double bareFillSeconds();
  void paintFrame(const Paint& paint, double t);

  QImage _image;
};

}  // namespace zelmor::bench

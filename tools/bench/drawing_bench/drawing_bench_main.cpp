// drawing_bench: frame times of the app's drawings, painted offscreen on one core's worth of
// work (run it under `taskset -c 0`). Each drawing's benchmarks live in a file of their own and use
// the harness of frame_bench.h.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>

#include "ui/fonts.h"

int main(int argc, char** argv) {
  // Never a window on a screen, whatever the session has.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  zelmor::Fonts::install();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

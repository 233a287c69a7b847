// drawing_bench: frame times of the app's animated drawings, painted offscreen into images, each
// beside a bare fill of the same image so that machines compare by ratio. Run on one core:
//   taskset -c 0 drawing_bench
#include <QGuiApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  // Painting needs an application but never a screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

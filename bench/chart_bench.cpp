// One repaint of the chrominance chart: a 200 x 788 panel, one HLS conversion per pixel.
// The panel repaints on every mouse move over it, so this must stay well under a frame.
#include <benchmark/benchmark.h>

#include "image/hls_rvb.h"
#include "views/chrominance_chart.h"

namespace {

void chart_fill(benchmark::State& state) {
  const int granularite = int(state.range(0));
  const bool grey = state.range(1) != 0;
  TFast_bitmap chart;
  chart.create(200, 788);
  for (auto _ : state) {
    fill_chrominance_chart(chart, granularite, 1.0, grey);
    benchmark::DoNotOptimize(chart.first_row);
    benchmark::ClobberMemory();
  }
  chart.release();
  state.SetItemsProcessed(state.iterations() * 200 * 788);
}
BENCHMARK(chart_fill)->Args({1, 0})->Args({1, 1})->Args({10, 0})->Args({32, 0})->Unit(benchmark::kMicrosecond);

// The same repaint as the panel makes it, including the new 24-bit bitmap of every paint.
void chart_paint_with_new_bitmap(benchmark::State& state) {
  for (auto _ : state) {
    TFast_bitmap chart;
    chart.create(200, 788);
    fill_chrominance_chart(chart, 1, 1.0, false);
    benchmark::DoNotOptimize(chart.first_row);
    chart.release();
  }
}
BENCHMARK(chart_paint_with_new_bitmap)->Unit(benchmark::kMicrosecond);

// The plain way, one hls_to_color call per pixel: the reference the chart is measured against.
void chart_plain_hls_to_color(benchmark::State& state) {
  TFast_bitmap chart;
  chart.create(200, 788);
  const int W1 = 199, H1 = 787;
  for (auto _ : state) {
    for (int y = 0; y <= H1; ++y)
      for (int x = 0; x <= W1; ++x)
        chart.set_pixel(x, y, hls_to_color(double(y) / H1 * 360, double(x) / W1, 1.0));
    benchmark::ClobberMemory();
  }
  chart.release();
}
BENCHMARK(chart_plain_hls_to_color)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

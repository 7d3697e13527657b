// The bitmap's own costs on a 6000 x 4000 picture: a new white picture (first touch of
// fresh memory), copies into new and into reused memory, pixel-format conversions, and
// a size change that keeps the pixels.
#include <benchmark/benchmark.h>

#include "image/TBitmap.h"
#include "image/U_fast_bitmap.h"

namespace {

// 6000 x 4000 is 24,000,000 pixels per picture, so every benchmark reports in milliseconds.
constexpr int width = 6000, height = 4000;

void new_white_picture(benchmark::State& state) {
  for (auto _ : state) {
    TBitmap b;
    b.SetWidth(width);
    b.SetHeight(height);
    benchmark::DoNotOptimize(b.Bits());
  }
}
BENCHMARK(new_white_picture)->Unit(benchmark::kMillisecond)->UseRealTime();

void assign_into_new_memory(benchmark::State& state) {
  TBitmap source;
  source.SetSize(width, height);
  for (auto _ : state) {
    // The copy is made inside the loop, so each Assign writes into memory that has never been
    // touched.
    TBitmap copy;
    copy.Assign(source);
    benchmark::DoNotOptimize(copy.Bits());
  }
}
BENCHMARK(assign_into_new_memory)->Unit(benchmark::kMillisecond)->UseRealTime();

void assign_into_reused_memory(benchmark::State& state) {
  TBitmap source, copy;
  source.SetSize(width, height);
  // This untimed Assign gives the copy memory of the source's size, so every timed Assign reuses
  // it.
  copy.Assign(source);
  for (auto _ : state) {
    copy.Assign(source);
    benchmark::DoNotOptimize(copy.Bits());
    // Forces the copied pixels to count as written, since the copy lives across iterations.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(assign_into_reused_memory)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pasted picture (32 bits) bound by the first effect.
void attach_thirty_two_bits(benchmark::State& state) {
  for (auto _ : state) {
    // The 32-bit picture is made outside the timing, so only the attach is measured.
    state.PauseTiming();
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(width, height);
    state.ResumeTiming();
    TFast_bitmap fb;
    fb.attach(b);
    benchmark::DoNotOptimize(fb.first_row);
  }
}
BENCHMARK(attach_thirty_two_bits)->Unit(benchmark::kMillisecond)->UseRealTime();

void convert(benchmark::State& state, TPixelFormat from, TPixelFormat to) {
  for (auto _ : state) {
    // The picture is remade in the `from` format each iteration, because after the first run it
    // would already be in `to`.
    state.PauseTiming();
    TBitmap b;
    b.SetPixelFormat(from);
    b.SetSize(width, height);
    state.ResumeTiming();
    b.SetPixelFormat(to);
    benchmark::DoNotOptimize(b.Bits());
  }
}
// Each capture registers convert under its own name with its pair of formats.
BENCHMARK_CAPTURE(convert, 24_to_32, pf24bit, pf32bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(convert, 8_to_24, pf8bit, pf24bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(convert, 16_to_24, pf16bit, pf24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

void widen_by_one_column(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TBitmap b;
    b.SetSize(width, height);
    // Only the change from 6000 to 6001 columns is timed, from a fresh picture each time.
    state.ResumeTiming();
    b.SetWidth(width + 1);
    benchmark::DoNotOptimize(b.Bits());
  }
}
BENCHMARK(widen_by_one_column)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The undo snapshot an effect takes and its restoring, on a 6000 × 4000 24-bit picture,
// against the floor: two plain copies of the same pixel memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "image/TBitmap.h"
#include "image/document_state.h"

namespace {

constexpr int width = 6000, height = 4000;

void snapshot_then_restore(benchmark::State& state) {
  TBitmap picture, snapshot;
  picture.SetSize(width, height);
  take_snapshot(picture, snapshot);  // the session's first snapshot makes the memory
  for (auto _ : state) {
    take_snapshot(picture, snapshot);
    restore_snapshot(picture, snapshot);
    benchmark::DoNotOptimize(picture.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * picture.RowBytes() * height);
}
BENCHMARK(snapshot_then_restore)->Unit(benchmark::kMillisecond)->UseRealTime();

void two_plain_copies(benchmark::State& state) {
  TBitmap probe;
  probe.SetSize(width, height);
  const size_t bytes = size_t(probe.RowBytes()) * height;
  std::vector<uint8_t> a(bytes, 0xFF), b(bytes, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    std::memcpy(a.data(), b.data(), bytes);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * bytes);
}
BENCHMARK(two_plain_copies)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first snapshot of a session, or the first after the size changed: the snapshot's
// memory is new, and touching it for the first time is most of the cost.
void first_snapshot(benchmark::State& state) {
  TBitmap picture;
  picture.SetSize(width, height);
  for (auto _ : state) {
    TBitmap snapshot;
    take_snapshot(picture, snapshot);
    benchmark::DoNotOptimize(snapshot.Bits());
  }
}
BENCHMARK(first_snapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Opening and saving a 6000 × 4000 picture in each format, in process, plus the undo
// snapshot of such a picture (Assign into a bitmap of the same size) and its restoring.
// bench/file_bench.sh runs this beside djpeg, cjpeg and ImageMagick on the same files.
//
// The files live in ONDRELLE_BENCH_DIR (default /dev/shm/ondrelle-file-bench, in memory:
// saving makes each file durable with fsync, which on a disk would measure the disk).
// Missing files are made from a synthetic picture with our own encoders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "effects/effect_support.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

constexpr int width = 6000, height = 4000;

std::string work_dir() {
  const char* d = std::getenv("ONDRELLE_BENCH_DIR");
  std::string dir = d && *d ? d : "/dev/shm/ondrelle-file-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string file(const char* name) { return work_dir() + "/" + name; }

// Smooth shading with a little grain: compresses like a photograph, not like noise.
void make_picture(TBitmap& b) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int grain = int(seed >> 29) - 4;
      double u = x / double(width), v = y / double(height);
      int r = int(128 + 100 * std::sin(6.0 * u + 2.0 * v)) + grain;
      int g = int(128 + 90 * std::sin(4.0 * v - 3.0 * u * v)) + grain;
      int bl = int(128 + 110 * std::cos(5.0 * (u - v))) + grain;
      row[3 * x] = uint8_t(std::clamp(bl, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(r, 0, 255));
    }
  }
}

const char* file_name(PictureKind kind) {
  return kind == PictureKind::jpeg ? "picture.jpg" : kind == PictureKind::png ? "picture.png" : "picture.bmp";
}

void ensure_files() {
  static bool done = false;
  if (done) return;
  done = true;
  TBitmap picture;
  bool made = false;
  for (PictureKind kind : {PictureKind::bmp, PictureKind::jpeg, PictureKind::png}) {
    if (std::filesystem::exists(file(file_name(kind)))) continue;
    if (!made) make_picture(picture), made = true;
    save_picture(file(file_name(kind)), picture, kind);
  }
}

void open_file(benchmark::State& state, PictureKind kind) {
  ensure_files();
  const std::string path = file(file_name(kind));
  for (auto _ : state) {
    TBitmap b;  // a new picture each time, as opening makes one
    load_picture(path, b, kind);
    benchmark::DoNotOptimize(b.Bits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

void save_file(benchmark::State& state, PictureKind kind) {
  ensure_files();
  TBitmap picture;
  load_picture(file(file_name(PictureKind::bmp)), picture, PictureKind::bmp);
  const std::string path = file(kind == PictureKind::jpeg ? "saved.jpg" : kind == PictureKind::png ? "saved.png" : "saved.bmp");
  for (auto _ : state) save_picture(path, picture, kind);
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

BENCHMARK_CAPTURE(open_file, jpeg, PictureKind::jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save_file, jpeg, PictureKind::jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
// JPEG coding alone, into /dev/null: one libjpeg call (arg 0), then strips of that many
// rows (48: what encode_jpeg picks for this width) on one thread and on every thread.
void code_jpeg(benchmark::State& state, int threads) {
  ensure_files();
  TBitmap picture;
  load_picture(file(file_name(PictureKind::bmp)), picture, PictureKind::bmp);
  FILE* out = std::fopen("/dev/null", "wb");
  effects::set_worker_limit(threads);
  for (auto _ : state) encode_jpeg_as(picture, out, int(state.range(0)));
  effects::set_worker_limit(0);
  std::fclose(out);
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}
BENCHMARK_CAPTURE(code_jpeg, one_thread, 1)->Arg(0)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(code_jpeg, all_threads, 0)->Arg(48)->Arg(352)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(open_file, png, PictureKind::png)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save_file, png, PictureKind::png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(open_file, bmp, PictureKind::bmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save_file, bmp, PictureKind::bmp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The snapshot before an effect and the restoring by "Annuler": Assign between two
// bitmaps of the same size and format, which reuses the destination's memory.
void snapshot_assign(benchmark::State& state) {
  TBitmap picture, snapshot;
  picture.SetSize(width, height);
  snapshot.SetSize(width, height);
  for (auto _ : state) {
    snapshot.Assign(picture);
    benchmark::DoNotOptimize(snapshot.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * picture.RowBytes() * height);
}
BENCHMARK(snapshot_assign)->Unit(benchmark::kMillisecond)->UseRealTime();

void restore_assign(benchmark::State& state) {
  TBitmap picture, snapshot;
  picture.SetSize(width, height);
  snapshot.SetSize(width, height);
  for (auto _ : state) {
    picture.Assign(snapshot);
    benchmark::DoNotOptimize(picture.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * picture.RowBytes() * height);
}
BENCHMARK(restore_assign)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--make-files") {  // for bench/file_bench.sh
    ensure_files();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Every effect on a 6000 x 4000 24-bit picture, in process, against the floor of the
// one-pass effects: a plain copy of the same pixel memory. Each iteration starts from the
// same picture (put back outside the timing), so no effect runs on its own earlier output.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "effects/blur.h"
#include "effects/colour_count.h"
#include "effects/effect_support.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "image/TBitmap.h"

namespace {

constexpr int width = 6000, height = 4000;

// A picture with the look of a photograph: smooth gradients, a few shapes, some noise.
const TBitmap& original() {
  static TBitmap* picture = [] {
    auto* b = new TBitmap;
    b->SetSize(width, height);
    std::mt19937 gen(42);
    for (int y = 0; y < height; ++y) {
      uint8_t* p = b->ScanLine(y);
      for (int x = 0; x < width; ++x, p += 3) {
        const int n = int(gen() % 17) - 8;
        const int disc = ((x - 3000) * (x - 3000) + (y - 2000) * (y - 2000)) < 1500 * 1500 ? 60 : 0;
        p[0] = uint8_t(std::clamp(x * 255 / width + n, 0, 255));
        p[1] = uint8_t(std::clamp(y * 255 / height + disc + n, 0, 255));
        p[2] = uint8_t(std::clamp((x + y) * 255 / (width + height) - disc + n, 0, 255));
      }
    }
    return b;
  }();
  return *picture;
}

void run_effect(benchmark::State& state, const std::function<void(TBitmap&)>& effect, bool restore = true) {
  TBitmap picture;
  picture.Assign(original());
  effect(picture);  // the first run makes the reusable memory (destination, tables)
  for (auto _ : state) {
    if (restore) {
      state.PauseTiming();
      picture.Assign(original());
      state.ResumeTiming();
    }
    effect(picture);
    benchmark::DoNotOptimize(picture.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 3);
}

#define EFFECT_BENCH(name, ...)                                                   \
  void name(benchmark::State& state) { run_effect(state, __VA_ARGS__); }         \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()
// Turns and mirrors cost the same whatever the pixels, so they run on their own output:
// the quarter turns then alternate between the two sizes, as repeated turns do in the
// program, and the reusable destination always has the size the next turn needs.
#define GEOMETRY_BENCH(name, effect)                                               \
  void name(benchmark::State& state) { run_effect(state, effect, false); }       \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()

void plain_copy(benchmark::State& state) {
  TBitmap a, b;
  a.Assign(original());
  b.Assign(original());
  const size_t bytes = size_t(a.RowBytes()) * height;
  for (auto _ : state) {
    std::memcpy(b.Bits(), a.Bits(), bytes);
    benchmark::DoNotOptimize(b.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(plain_copy)->Unit(benchmark::kMillisecond)->UseRealTime();

EFFECT_BENCH(noir_et_blanc, effects::noir_et_blanc);
EFFECT_BENCH(niveau_de_gris, effects::niveau_de_gris);
EFFECT_BENCH(negatif, effects::negatif);
EFFECT_BENCH(lumiere_en_teinte, effects::lumiere_en_teinte);
EFFECT_BENCH(saturation_en_lumiere, effects::saturation_en_lumiere);
EFFECT_BENCH(filtre_rouge, [](TBitmap& b) { effects::filtre(b, TFC_rouge); });
EFFECT_BENCH(filtre_sepia, [](TBitmap& b) { effects::filtre(b, TFC_sepia); });
EFFECT_BENCH(film_cyan, [](TBitmap& b) { effects::film(b, effects::Film::cyan, false); });
EFFECT_BENCH(film_noir, [](TBitmap& b) { effects::film(b, effects::Film::noir, true); });
GEOMETRY_BENCH(rotation_a_gauche, effects::rotation_a_gauche);
GEOMETRY_BENCH(rotation_a_droite, effects::rotation_a_droite);
GEOMETRY_BENCH(rotation_180, effects::rotation_180);
GEOMETRY_BENCH(mirroir_horizontal, effects::mirroir_horizontal);
GEOMETRY_BENCH(mirroir_vertical, effects::mirroir_vertical);
EFFECT_BENCH(reduire_au_quart, [](TBitmap& b) { effects::reduire_au_quart(b); });
EFFECT_BENCH(flou_gaussien, effects::flou_gaussien);

// A quarter turn whose destination memory is new, as for the first turn of a picture of a
// new size: the kept destination is dropped (outside the timing) before each turn.
void rotation_a_gauche_memoire_neuve(benchmark::State& state) {
  TBitmap picture;
  picture.Assign(original());
  for (auto _ : state) {
    state.PauseTiming();
    {
      TBitmap gone;
      effects::scratch_bitmap().Swap(gone);
    }
    state.ResumeTiming();
    effects::rotation_a_gauche(picture);
    benchmark::DoNotOptimize(picture.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 3);
}
BENCHMARK(rotation_a_gauche_memoire_neuve)->Unit(benchmark::kMillisecond)->UseRealTime();

// Free rotation renders from a kept source into the picture.
void rotation_libre_10(benchmark::State& state) {
  TBitmap source, picture;
  source.Assign(original());
  const double angle = effects::angle_apres_le_pas(0, 10);
  effects::rotation_libre(source, angle, picture);
  for (auto _ : state) {
    effects::rotation_libre(source, angle, picture);
    benchmark::DoNotOptimize(picture.Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 3);
}
BENCHMARK(rotation_libre_10)->Unit(benchmark::kMillisecond)->UseRealTime();

void nombre_de_couleurs(benchmark::State& state) {
  TBitmap picture;
  picture.Assign(original());
  for (auto _ : state) benchmark::DoNotOptimize(effects::nombre_de_couleurs(picture));
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 3);
}
BENCHMARK(nombre_de_couleurs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// EFFECTS_THREADS=1 measures one thread's work (the default uses every processor).
int main(int argc, char** argv) {
  if (const char* t = std::getenv("EFFECTS_THREADS")) effects::set_worker_limit(std::atoi(t));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

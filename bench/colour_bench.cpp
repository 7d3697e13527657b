// Showing a 6000 × 4000 photo that carries a colour profile: its conversion for the display
// beside opening the same photo from memory (a JPEG, the usual case), in one run.
//   open_jpeg                 decode_jpeg of the file, into a new bitmap each time
//   conversion_made           make_colour_conversion alone (once per picture and monitor)
//   display_copy_kept         the view's copy when its memory is kept (every change after
//                             the first of a picture of that size)
//   display_copy_new_memory   the first display of a newly opened picture: the conversion
//                             made, then a copy in fresh memory (its pages touched)
//   lcms2_per_pixel           lcms2's own 8-bit transform over the rows, one thread, for scale
// Each conversion is from Adobe RGB (ghostscript's a98.icc) to sRGB.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/colour_profile.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

constexpr int width = 6000, height = 4000;

std::vector<uint8_t> a98() {
  std::ifstream f("/usr/share/color/icc/ghostscript/a98.icc", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

// Smooth shading with a little grain, as the file benchmark's picture.
const TBitmap& photo() {
  static TBitmap b;
  if (b.Width() == width) return b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 29) - 4;
      const double u = x / double(width), v = y / double(height);
      row[3 * x] = uint8_t(std::clamp(int(128 + 110 * std::cos(5.0 * (u - v))) + grain, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(int(128 + 90 * std::sin(4.0 * v - 3.0 * u * v)) + grain, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(int(128 + 100 * std::sin(6.0 * u + 2.0 * v)) + grain, 0, 255));
    }
  }
  return b;
}

const std::vector<uint8_t>& jpeg_file() {
  static std::vector<uint8_t> bytes;
  if (bytes.empty()) {
    const std::string path = "/dev/shm/ondrelle-colour-bench.jpg";
    save_picture(path, photo(), PictureKind::jpeg);
    std::ifstream f(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), {});
    std::remove(path.c_str());
  }
  return bytes;
}

picture_metadata adobe() {
  picture_metadata m;
  m.icc = a98();
  return m;
}

void open_jpeg(benchmark::State& state) {
  const std::vector<uint8_t>& file = jpeg_file();
  for (auto _ : state) {
    TBitmap b;
    decode_jpeg(file.data(), file.size(), b, default_max_pixels, nullptr);
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
}

void conversion_made(benchmark::State& state) {
  const picture_metadata m = adobe();
  for (auto _ : state) benchmark::DoNotOptimize(make_colour_conversion(m).empty());
}

void display_copy_kept(benchmark::State& state) {
  const TBitmap& picture = photo();
  const picture_metadata m = adobe();
  TBitmap copy;
  const colour_conversion c = make_colour_conversion(m);
  c.convert(picture, copy);
  for (auto _ : state) {
    c.convert(picture, copy);
    benchmark::DoNotOptimize(copy.ScanLine(0));
  }
}

void display_copy_new_memory(benchmark::State& state) {
  const TBitmap& picture = photo();
  const picture_metadata m = adobe();
  for (auto _ : state) {
    TBitmap copy;
    make_colour_conversion(m).convert(picture, copy);
    benchmark::DoNotOptimize(copy.ScanLine(0));
  }
}

void lcms2_per_pixel(benchmark::State& state) {
  const TBitmap& picture = photo();
  const std::vector<uint8_t> icc = a98();
  cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())), to = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  TBitmap copy;
  copy.Assign(picture);
  for (auto _ : state)
    for (int y = 0; y < height; ++y) cmsDoTransform(t, picture.ScanLine(y), copy.ScanLine(y), width);
  cmsDeleteTransform(t);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
}

BENCHMARK(open_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(conversion_made)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(display_copy_kept)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(display_copy_new_memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(lcms2_per_pixel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();

// Showing a 6000 × 4000 photo that carries a colour profile: its conversion for the display
// beside opening the same photo from memory (a JPEG, the usual case), in one run.
//   open_jpeg                 decode_jpeg of the file, into a new bitmap each time
//   conversion_made           make_colour_conversion alone (once per picture and monitor)
//   display_copy_kept         the view's copy when its memory is kept (every change after
//                             the first of a picture of that size)
//   display_copy_new_memory   the first display of a newly opened picture: the conversion
//                             made, then a copy in fresh memory (its pages touched)
//   display_copy_next_picture the same when the view has shown a larger picture before
//                             (a 6048 × 4032 one): the conversion made, then the copy in
//                             the memory kept from that picture's copy
//   rows_one_thread           the pixel loop alone, on one thread
//   shown_part_fit            what the view does for a newly opened picture in the usual
//                             drawing: the conversion made, then only the pixels shown in a
//                             1600 × 1067 view at the zoom that fits the picture converted
//                             (their sampling, done for any picture, is not counted)
//   shown_part_zoom_1         the same at zoom 1 (a 1600 × 1067 part of the picture)
//   lcms2_per_pixel           lcms2's own 8-bit transform over the rows, one thread, for scale
// Each conversion is from Adobe RGB (ghostscript's a98.icc) to sRGB.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/colour_profile.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "views/view_geometry.h"
#include "views/view_scaling.h"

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

// The rows converted on this thread alone: the pixel loop's own cost.
void rows_one_thread(benchmark::State& state) {
  const TBitmap& picture = photo();
  const colour_conversion c = make_colour_conversion(adobe());
  TBitmap copy;
  copy.Assign(picture);
  for (auto _ : state)
    for (int y = 0; y < height; ++y) c.convert_row(picture.ScanLine(y), copy.ScanLine(y), width);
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

void display_copy_next_picture(benchmark::State& state) {
  const TBitmap& picture = photo();
  const picture_metadata m = adobe();
  TBitmap copy;
  copy.SetSizeUnfilled(6048, 4032, pf24bit);
  std::memset(copy.Bits(), 0, size_t(copy.RowBytes()) * 4032);
  for (auto _ : state) {
    state.PauseTiming();
    copy.ReshapeUnfilled(6048, 4032, pf24bit);  // what the view showed before
    state.ResumeTiming();
    make_colour_conversion(m).convert(picture, copy);
    benchmark::DoNotOptimize(copy.ScanLine(0));
  }
}

void shown_part(benchmark::State& state, double zoom) {
  const TBitmap& picture = photo();
  const picture_metadata m = adobe();
  const int vw = 1600, vh = 1067;
  const view_rect64 image = image_placement(vw, vh, width, height, zoom, {});
  const view_box visible = visible_part(image, vw, vh);
  const int w = visible.right - visible.left, h = visible.bottom - visible.top;
  std::vector<uint32_t> sampled(size_t(w) * size_t(h)), pixels(sampled.size());
  scale_nearest(picture, image, visible, sampled.data());
  for (auto _ : state) {
    state.PauseTiming();
    pixels = sampled;
    state.ResumeTiming();
    make_colour_conversion(m).convert_pixels32(pixels.data(), w, h);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["pixels"] = double(w) * h;
}
void shown_part_fit(benchmark::State& state) { shown_part(state, 1600.0 / width); }
void shown_part_zoom_1(benchmark::State& state) { shown_part(state, 1.0); }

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
BENCHMARK(rows_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(display_copy_new_memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(display_copy_next_picture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(shown_part_fit)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(shown_part_zoom_1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(lcms2_per_pixel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();

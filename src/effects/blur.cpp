// Built with -ffp-contract=off: every product and sum of the filter is rounded as written,
// whatever instruction set the run-time dispatch picks.
#include "effects/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/effect_support.h"

void gaussian_kernel(blur_kernel& kernel, double sigma, double max_data, double granularity) {
  float* w = kernel.weights + 100;  // w[-100] .. w[100]
  for (int j = -100; j <= 100; ++j) {
    const double t = j / sigma;
    w[j] = float(std::exp((0 - t) * t / 2));
  }
  double sum = 0;
  for (int j = -100; j <= 100; ++j) sum += double(w[j]);
  for (int j = -100; j <= 100; ++j) w[j] = float(double(w[j]) / sum);

  int half = 100;
  double tail = 0;
  while (tail < granularity / (max_data * 2) && half > 1) {
    tail += 2 * double(w[half]);
    --half;
  }
  kernel.half_width = uint8_t(half);

  sum = 0;
  for (int j = -half; j <= half; ++j) sum += double(w[j]);
  for (int j = -half; j <= half; ++j) w[j] = float(double(w[j]) / sum);
}

int blur_progress_x(int cw, int i, int h) {
  if (h - 1 == 0) return 0;
  return nearest(cw * (double(i) / double(h - 1)));
}

namespace {

inline uint8_t to_byte(double t) {
  if (t >= 255) return 255;
  if (t < 0) return 0;
  return uint8_t(int(t));
}

// One row through the taps. `pad` holds the row's bytes as doubles with `hw` pixels of the
// edge repeated on each side: output byte q sums, for tap n = -hw .. hw (t = n + hw),
// w[t] x pad[q + 3 (2 hw - t)]. Vectors run across neighbouring output bytes, each lane
// keeping its own sum in tap order, so every lane gets the bits of the one-pixel loop.
using Row_filter = void (*)(uint8_t* row, int width, int hw, const double* wd, const double* pad);

#define ONDRELLE_BLUR_BODY(LANES)                                                          \
  typedef double vd __attribute__((vector_size(LANES * 8)));                               \
  const int taps = 2 * hw + 1;                                                             \
  const int n = 3 * width;                                                                 \
  constexpr int block = 4 * LANES;                                                         \
  int q = 0;                                                                               \
  for (; q + block <= n; q += block) {                                                     \
    vd a0 = {}, a1 = {}, a2 = {}, a3 = {};                                                 \
    const double* p = pad + q + 3 * (taps - 1);                                            \
    for (int t = 0; t < taps; ++t, p -= 3) {                                               \
      const double w = wd[t];                                                              \
      vd x0, x1, x2, x3;                                                                   \
      std::memcpy(&x0, p, sizeof x0);                                                      \
      std::memcpy(&x1, p + LANES, sizeof x1);                                              \
      std::memcpy(&x2, p + 2 * LANES, sizeof x2);                                          \
      std::memcpy(&x3, p + 3 * LANES, sizeof x3);                                          \
      a0 = a0 + w * x0;                                                                    \
      a1 = a1 + w * x1;                                                                    \
      a2 = a2 + w * x2;                                                                    \
      a3 = a3 + w * x3;                                                                    \
    }                                                                                      \
    double s[block];                                                                       \
    std::memcpy(s, &a0, sizeof a0);                                                        \
    std::memcpy(s + LANES, &a1, sizeof a1);                                                \
    std::memcpy(s + 2 * LANES, &a2, sizeof a2);                                            \
    std::memcpy(s + 3 * LANES, &a3, sizeof a3);                                            \
    for (int k = 0; k < block; ++k) row[q + k] = to_byte(s[k]);                            \
  }                                                                                        \
  for (; q < n; ++q) {                                                                     \
    double a = 0;                                                                          \
    const double* p = pad + q + 3 * (taps - 1);                                            \
    for (int t = 0; t < taps; ++t, p -= 3) a = a + wd[t] * *p;                             \
    row[q] = to_byte(a);                                                                   \
  }

void filter_row_sse2(uint8_t* row, int width, int hw, const double* wd, const double* pad) {
  ONDRELLE_BLUR_BODY(2)
}
__attribute__((target("avx2"))) void filter_row_avx2(uint8_t* row, int width, int hw, const double* wd,
                                                     const double* pad) {
  ONDRELLE_BLUR_BODY(4)
}
__attribute__((target("avx512f"))) void filter_row_avx512(uint8_t* row, int width, int hw, const double* wd,
                                                          const double* pad) {
  ONDRELLE_BLUR_BODY(8)
}

Row_filter pick_row_filter() {
  const int level = effects::vector_level();
  return level >= 3 ? filter_row_avx512 : level == 2 ? filter_row_avx2 : filter_row_sse2;
}

// The padded span of the calling thread, kept from one band to the next: a new buffer for
// each band would cost fresh pages every time (under wine, a mapping of its own).
std::vector<double>& kept_row(size_t size) {
  static thread_local std::vector<double> row;
  if (row.size() < size) row.resize(size);
  return row;
}

// Per thread: the weights widened once, and the padded copy of one span of the row. The
// row goes by spans of bounded width, left to right, so the scratch stays small however
// wide the picture: before a span's result overwrites it, the originals the next span
// needs on its left (2 hw pixels) are carried over in the padded copy. Every output byte
// sums the same values in the same order as over the whole row.
struct Row_blur {
  static constexpr int span = 2048;
  int width, hw;
  Row_filter filter = pick_row_filter();
  double wd[201];
  std::vector<double>& pad;
  Row_blur(const blur_kernel& k, int w)
      : width(w), hw(k.half_width), pad(kept_row(size_t(3) * (std::min(w, span) + 2 * k.half_width))) {
    for (int t = 0; t <= 2 * hw; ++t) wd[t] = double(k.weight(t - hw));
  }
  // Widens pixels [from, to) of the row (edge pixels repeated beyond both ends) into d.
  void widen(const uint8_t* row, int from, int to, double* d) const {
    for (int k = from; k < to; ++k, d += 3) {
      const uint8_t* s = row + 3 * ptrdiff_t(k < 0 ? 0 : k >= width ? width - 1 : k);
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  void operator()(uint8_t* row) {
    double* d = pad.data();
    for (int x0 = 0; x0 < width; x0 += span) {
      const int n = std::min(span, width - x0);
      // pad holds pixels [x0 - hw, x0 + n + hw): the first 2 hw come from the span before.
      if (x0 == 0) widen(row, -hw, n + hw, d);
      else widen(row, x0 + hw, x0 + n + hw, d + 6 * hw);
      filter(row + 3 * ptrdiff_t(x0), n, hw, wd, d);
      if (x0 + n < width) std::memmove(d, d + 3 * ptrdiff_t(n), sizeof(double) * 6 * hw);
    }
  }
};

blur_kernel command_kernel() {
  blur_kernel k;
  gaussian_kernel(k, 8.0, 255.0, 1.0);
  return k;
}

}  // namespace

void blur_row(uint8_t* row, int last, blur_kernel kernel, uint8_t* work) {
  // The filter reads its own widened copy of the row, so the result goes straight back
  // into it; the work row is the caller's but not needed here.
  (void)work;
  Row_blur blur(kernel, last + 1);
  blur(row);
}

namespace effects {

Flou_gaussien::Flou_gaussien(TBitmap& picture) : kernel_(command_kernel()) {
  const Rows r = bind(picture);
  first_row_ = r.first;
  stride_ = r.stride;
  width_ = r.width;
  height_ = r.height;
}

void Flou_gaussien::run(int first, int end) {
  if (!first_row_ || first >= end) return;
  const int64_t work = int64_t(end - first) * width_ * 3 * (2 * kernel_.half_width + 1) / 8;
  for_bands(end - first, work, [&](int b, int e) {
    Row_blur blur(kernel_, width_);
    for (int y = first + b; y < first + e; ++y) blur(first_row_ + ptrdiff_t(y) * stride_);
  });
}

void flou_gaussien(TBitmap& picture) {
  Flou_gaussien f(picture);
  f.run(0, f.rows());
}

}  // namespace effects

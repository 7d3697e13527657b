/*
 * Scales lengths from base_dpi to a given DPI and resizes bitmaps smoothly into 24-bit ones.
 * resize_smooth first turns the source into packed blue-green-red bytes and builds the weights for
 * each axis with taps. For each destination row it sums the weighted source rows into doubles,
 * then rounds them into the result. The result is swapped into out only at the end.
 */
#include "views/ui_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/picture_file.h"

unsigned ui_dpi = base_dpi;

int32_t scale_to_dpi(int32_t length, unsigned dpi) {
  if (dpi == 0) dpi = base_dpi;
  // The magnitude is scaled and rounded half up, then the sign is put back, so negative lengths
  // round symmetrically. The int64 keeps length * dpi from overflowing. A dpi of 0 counts as
  // base_dpi, which returns the length unchanged.
  const int64_t magnitude = (int64_t(length < 0 ? -int64_t(length) : length) * dpi + base_dpi / 2) / base_dpi;
  return int32_t(length < 0 ? -magnitude : magnitude);
}

namespace {

// Source rows as blue-green-red bytes, whatever the source's pixel format.
std::vector<uint8_t> source_pixels(const TBitmap& source) {
  const int w = source.Width(), h = source.Height();
  // Rows are packed with a stride of 3 * w bytes and no padding.
  std::vector<uint8_t> bgr(size_t(w) * 3 * size_t(h));
  for (int y = 0; y < h; ++y) bitmap_row_to_bgr(source, y, bgr.data() + size_t(y) * 3 * w);
  return bgr;
}

// Weights of the source samples along one axis for each destination position: for a
// reduction the overlap of the destination cell with each source cell, for an
// enlargement the two nearest source centres, linearly.
struct Tap {
  int first;
  std::vector<double> weights;
};
std::vector<Tap> taps(int from, int to) {
  std::vector<Tap> out(static_cast<size_t>(to));
  const double ratio = double(from) / double(to);
  for (int d = 0; d < to; ++d) {
    Tap& t = out[size_t(d)];
    if (ratio >= 1) {
      // For example, from 10 to 4 gives ratio 2.5. For d = 1, lo = 2.5 and hi = 5, so sources 2, 3
      // and 4 get 0.2, 0.4 and 0.4, which sum to 1.
      const double lo = d * ratio, hi = (d + 1) * ratio;
      t.first = int(std::floor(lo));
      for (int s = t.first; s < from && s < hi; ++s) t.weights.push_back((std::min<double>(hi, s + 1) - std::max<double>(lo, s)) / ratio);
    } else {
      // The centre is clamped so the edge pixels repeat. For example, from 2 to 4 at d = 1 gives
      // centre 0.25, with weights 0.75 and 0.25.
      const double centre = std::clamp((d + 0.5) * ratio - 0.5, 0.0, double(from - 1));
      t.first = int(std::floor(centre));
      const double f = centre - t.first;
      t.weights.push_back(1 - f);
      // At the last source pixel only one weight is kept, so the loop never reads past the row.
      if (t.first + 1 < from) t.weights.push_back(f);
    }
  }
  return out;
}

}  // namespace

void resize_smooth(const TBitmap& source, int width, int height, TBitmap& out) {
  TBitmap result;
  result.SetPixelFormat(pf24bit);
  result.SetSize(std::max(width, 0), std::max(height, 0));
  const int sw = source.Width(), sh = source.Height();
  if (width > 0 && height > 0 && sw > 0 && sh > 0) {
    const std::vector<uint8_t> src = source_pixels(source);
    const std::vector<Tap> xs = taps(sw, width), ys = taps(sh, height);
    std::vector<double> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
      std::fill(row.begin(), row.end(), 0.0);
      const Tap& ty = ys[size_t(y)];
      for (size_t j = 0; j < ty.weights.size(); ++j) {
        const uint8_t* line = src.data() + size_t(ty.first + int(j)) * 3 * sw;
        for (int x = 0; x < width; ++x) {
          const Tap& tx = xs[size_t(x)];
          for (size_t i = 0; i < tx.weights.size(); ++i) {
            const double w = ty.weights[j] * tx.weights[i];
            const uint8_t* p = line + size_t(tx.first + int(i)) * 3;
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] += w * p[c];
          }
        }
      }
      uint8_t* d = result.ScanLine(y);
      for (size_t k = 0; k < row.size(); ++k) d[k] = uint8_t(std::clamp(std::lround(row[k]), 0L, 255L));
    }
  }
  // result is built separately and swapped in last, after source has been fully read, so out may
  // be source itself.
  out.Swap(result);
}

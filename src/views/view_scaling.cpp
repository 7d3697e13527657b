#include "views/view_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/picture_file.h"

view_box visible_part(const view_rect64& image, int32_t client_right, int32_t client_bottom) {
  view_box v;
  v.left = int32_t(std::clamp<int64_t>(image.left, 0, client_right));
  v.right = int32_t(std::clamp<int64_t>(image.right, 0, client_right));
  v.top = int32_t(std::clamp<int64_t>(image.top, 0, client_bottom));
  v.bottom = int32_t(std::clamp<int64_t>(image.bottom, 0, client_bottom));
  if (v.left >= v.right || v.top >= v.bottom) v = view_box{};
  return v;
}

int32_t picture_index_at(int64_t u, int64_t shown, int32_t picture) {
  const __int128 i = (__int128(u) * 2 + 1) * picture / (__int128(shown) * 2);
  return int32_t(std::clamp<__int128>(i, 0, picture - 1));
}

bool scale_nearest_reads(const TBitmap& picture) {
  return picture.PixelFormat() == pf24bit || picture.PixelFormat() == pf32bit;
}

bool scale_nearest(const TBitmap& picture, const view_rect64& image, const view_box& visible, uint32_t* out) {
  const int32_t W = picture.Width(), H = picture.Height();
  if (W <= 0 || H <= 0 || !scale_nearest_reads(picture)) return false;
  const int32_t vw = visible.right - visible.left, vh = visible.bottom - visible.top;
  if (vw <= 0 || vh <= 0) return true;
  const int bytes = picture.PixelFormat() == pf32bit ? 4 : 3;

  // Byte offset of the picture column under each visible column: computed once a paint.
  std::vector<int32_t> column(static_cast<size_t>(vw));
  for (int32_t x = 0; x < vw; ++x)
    column[size_t(x)] = picture_index_at(visible.left + x - image.left, image.width(), W) * bytes;

  int32_t previous_row = -1;
  for (int32_t y = 0; y < vh; ++y) {
    uint32_t* line = out + size_t(y) * size_t(vw);
    const int32_t row = picture_index_at(visible.top + y - image.top, image.height(), H);
    if (row == previous_row) {  // an enlarged picture repeats its rows
      std::memcpy(line, line - vw, size_t(vw) * 4);
      continue;
    }
    previous_row = row;
    const uint8_t* source = picture.ScanLine(row);
    for (int32_t x = 0; x < vw; ++x) {
      const uint8_t* p = source + column[size_t(x)];
      line[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
  }
  return true;
}

namespace {

// The sources that output i of an axis covers, with weights in 1/4096 that add up to
// exactly 4096. Output i covers [i*n/m, (i+1)*n/m) of an axis of n source pixels shown
// on m; everything is counted in 1/m of a source pixel, so the overlaps are exact.
struct area_weights {
  std::vector<int32_t> first;    // per output: the first source
  std::vector<int32_t> count;    // per output: how many sources
  std::vector<uint32_t> weight;  // per output, `count` of them, from offset[i]
  std::vector<size_t> offset;
};

constexpr uint32_t weight_one = 4096;

area_weights axis_weights(int32_t n, int32_t m) {
  area_weights a;
  a.first.resize(size_t(m));
  a.count.resize(size_t(m));
  a.offset.resize(size_t(m));
  for (int32_t i = 0; i < m; ++i) {
    const int64_t lo = int64_t(i) * n, hi = int64_t(i + 1) * n;  // in 1/m source pixels
    const int32_t s0 = int32_t(lo / m), s1 = int32_t((hi + m - 1) / m);  // [s0, s1)
    a.first[size_t(i)] = s0;
    a.count[size_t(i)] = s1 - s0;
    a.offset[size_t(i)] = a.weight.size();
    int64_t covered = 0;
    uint32_t given = 0;
    for (int32_t s = s0; s < s1; ++s) {
      covered += std::min<int64_t>(hi, int64_t(s + 1) * m) - std::max<int64_t>(lo, int64_t(s) * m);
      const uint32_t upto = uint32_t(covered * weight_one / n);  // n = the whole area
      a.weight.push_back(upto - given);
      given = upto;
    }
  }
  return a;
}

}  // namespace

bool scale_area_average(const TBitmap& picture, int32_t out_w, int32_t out_h, std::vector<uint32_t>& out) {
  const int32_t W = picture.Width(), H = picture.Height();
  if (W <= 0 || H <= 0 || out_w <= 0 || out_h <= 0) return false;
  out.resize(size_t(out_w) * size_t(out_h));
  const area_weights across = axis_weights(W, out_w), down = axis_weights(H, out_h);
  const int format_bytes =
      picture.PixelFormat() == pf32bit ? 4 : picture.PixelFormat() == pf24bit ? 3 : 0;  // 0: converted
  std::vector<uint8_t> converted(format_bytes ? 0 : size_t(W) * 3);
  // One source row averaged across: blue, green, red per output column, in 1/4096.
  std::vector<uint32_t> across_row(size_t(out_w) * 3);
  std::vector<uint64_t> sum(size_t(out_w) * 3);
  int32_t across_of = -1;  // the source row across_row holds
  auto average_across = [&](int32_t y) {
    if (y == across_of) return;  // a row shared by two outputs is averaged once
    across_of = y;
    const uint8_t* row;
    int bytes = format_bytes;
    if (format_bytes) {
      row = picture.ScanLine(y);
    } else {
      bitmap_row_to_bgr(picture, y, converted.data());
      row = converted.data();
      bytes = 3;
    }
    for (int32_t i = 0; i < out_w; ++i) {
      const uint8_t* p = row + size_t(across.first[size_t(i)]) * size_t(bytes);
      const uint32_t* w = across.weight.data() + across.offset[size_t(i)];
      uint32_t b = 0, g = 0, r = 0;
      for (int32_t k = 0; k < across.count[size_t(i)]; ++k, p += bytes) {
        b += w[k] * p[0];
        g += w[k] * p[1];
        r += w[k] * p[2];
      }
      across_row[size_t(i) * 3] = b;
      across_row[size_t(i) * 3 + 1] = g;
      across_row[size_t(i) * 3 + 2] = r;
    }
  };
  constexpr uint64_t whole = uint64_t(weight_one) * weight_one;
  for (int32_t j = 0; j < out_h; ++j) {
    std::fill(sum.begin(), sum.end(), 0);
    const uint32_t* w = down.weight.data() + down.offset[size_t(j)];
    for (int32_t k = 0; k < down.count[size_t(j)]; ++k) {
      average_across(down.first[size_t(j)] + k);
      for (size_t c = 0; c < sum.size(); ++c) sum[c] += uint64_t(w[k]) * across_row[c];
    }
    uint32_t* line = out.data() + size_t(j) * size_t(out_w);
    for (int32_t i = 0; i < out_w; ++i) {
      const uint32_t b = uint32_t((sum[size_t(i) * 3] + whole / 2) / whole);
      const uint32_t g = uint32_t((sum[size_t(i) * 3 + 1] + whole / 2) / whole);
      const uint32_t r = uint32_t((sum[size_t(i) * 3 + 2] + whole / 2) / whole);
      line[i] = b | g << 8 | r << 16;
    }
  }
  return true;
}

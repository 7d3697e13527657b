#include "views/view_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

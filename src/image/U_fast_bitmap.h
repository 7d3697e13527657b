// Pixel accessor bound to one bitmap for one operation: the row addresses are measured
// once, then single pixels are read and written by address arithmetic.
#pragma once
#include <cstdint>
#include "TBitmap.h"

struct TFast_bitmap {
  TBitmap* bitmap = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* first_row = nullptr;  // row 0, the top row of the picture
  int32_t row_stride = 0;        // address of row y+1 minus address of row y (negative bottom-up)
  int32_t pixel_bytes = 3;
  bool owned = false;  // true when create made the bitmap (release frees it)

  // Makes a new white 24-bit bitmap of the given size and binds to it (owned: call release).
  void create(int32_t w, int32_t h);
  // Binds to the caller's bitmap, converting it to pf24bit first. Works on any bitmap with
  // at least one row; a bitmap without rows throws EScanLineError.
  void attach(TBitmap& b);
  void release();

  uint8_t* address(int32_t x, int32_t y) const {
    return first_row + static_cast<intptr_t>(y) * row_stride + static_cast<intptr_t>(x) * pixel_bytes;
  }
  uint32_t get_pixel(int32_t x, int32_t y) const {
    const uint8_t* p = address(x, y);
    return p[2] | (p[1] << 8) | (uint32_t(p[0]) << 16);
  }
  void set_pixel(int32_t x, int32_t y, uint32_t c) const {
    uint8_t* p = address(x, y);
    p[2] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    p[0] = uint8_t(c >> 16);
  }
  bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t get_pixel_guarded(int32_t x, int32_t y) const { return inside(x, y) ? get_pixel(x, y) : 0xFFFFFFu; }
  void set_pixel_guarded(int32_t x, int32_t y, uint32_t c) const {
    if (inside(x, y)) set_pixel(x, y, c);
  }
};

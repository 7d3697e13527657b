// One libFuzzer target per decoder: each input is decoded from memory under the program's
// own picture limit (so inputs that claim the largest pictures allowed are explored too,
// within the run's memory limit), then the first and last rows of a picture that decoded
// are read back as colours: enough to reach every conversion and the bitmap's bounds,
// while reading every row of a picture near the limit, instrumented, took seconds an
// input and most of the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture_file.h"

// The decoder fills a picture_info too, so what it reads besides the pixels is explored.
inline int fuzz_decoder(void (*decode)(const uint8_t*, size_t, TBitmap&, uint64_t, picture_info*), const uint8_t* data,
                        size_t size) {
  TBitmap bitmap;
  picture_info info;
  try {
    decode(data, size, bitmap, default_max_pixels, &info);
  } catch (const EBitmapError&) {
    return 0;
  }
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); y += (y == 1 && bitmap.Height() > 4) ? bitmap.Height() - 4 : 1)
    bitmap_row_to_bgr(bitmap, y, row.data());
  return 0;
}

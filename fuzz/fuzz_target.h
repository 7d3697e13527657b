// One libFuzzer target per decoder: each input is decoded from memory with a small pixel
// limit (so huge claimed pictures are refused early instead of eating the memory limit),
// then every row of a picture that decoded is read back as colours.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture_file.h"

inline int fuzz_decoder(void (*decode)(const uint8_t*, size_t, TBitmap&, uint64_t), const uint8_t* data, size_t size) {
  TBitmap bitmap;
  try {
    decode(data, size, bitmap, uint64_t(1) << 22);
  } catch (const EBitmapError&) {
    return 0;
  }
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) bitmap_row_to_bgr(bitmap, y, row.data());
  return 0;
}

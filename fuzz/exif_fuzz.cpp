// The EXIF orientation reader over a whole JPEG file and over the input taken as one APP1
// payload; the value found is applied to a small picture so every turn runs too.
#include <cstddef>
#include <cstdint>

#include "image/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int whole = jpeg_exif_orientation(data, size);
  const int block = exif_block_orientation(data, size);
  if (whole < 0 || whole > 8 || block < 0 || block > 8) __builtin_trap();
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(3, 2);
  apply_exif_orientation(picture, whole ? whole : block);
  const bool swapped = (whole ? whole : block) >= 5;
  if (picture.Width() != (swapped ? 2 : 3) || picture.Height() != (swapped ? 3 : 2)) __builtin_trap();
  return 0;
}

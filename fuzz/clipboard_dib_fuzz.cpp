// A packed bitmap as another program may leave it on the clipboard, read as a paste reads
// it; every row of a bitmap that decoded is read back.
#include <vector>

#include "image/clipboard_dib.h"
#include "image/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bitmap;
  try {
    decode_clipboard_dib(data, size, bitmap);
  } catch (const EBitmapError&) {
    return 0;
  }
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) bitmap_row_to_bgr(bitmap, y, row.data());
  return 0;
}

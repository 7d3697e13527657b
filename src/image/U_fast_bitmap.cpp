#include "image/U_fast_bitmap.h"

#include <memory>

void TFast_bitmap::create(int32_t w, int32_t h) {
  auto made = std::make_unique<TBitmap>();
  made->SetWidth(w);
  made->SetHeight(h);
  attach(*made);  // a picture without rows throws here and the new bitmap goes with it
  bitmap = made.release();
  owned = true;
}

void TFast_bitmap::attach(TBitmap& b) {
  if (b.PixelFormat() != pf24bit) b.SetPixelFormat(pf24bit);
  uint8_t* row0 = b.ScanLine(0);  // EScanLineError for a bitmap without rows
  // Taken from the layout rather than from ScanLine(1), so one-row pictures bind too.
  // Our bitmaps are bottom-up: row 1 lies one padded row below row 0 in memory.
  row_stride = b.Height() > 1 ? int32_t(b.ScanLine(1) - row0) : -b.RowBytes();
  first_row = row0;
  pixel_bytes = 3;
  width = b.Width();
  height = b.Height();
  bitmap = &b;
  owned = false;
}

void TFast_bitmap::release() {
  if (owned) delete bitmap;
  bitmap = nullptr;
  owned = false;
  first_row = nullptr;
  width = height = row_stride = 0;
}

#include "image/bgr_rows.h"

#include <cstring>

namespace pixels {

TBitmap& scratch_bitmap() {
  static TBitmap* scratch = new TBitmap;  // lives as long as the program, like the document
  return *scratch;
}

void fresh_unfilled_24bit(TBitmap& into, int w, int h) {
  TBitmap fresh;
  fresh.SetSizeUnfilled(w, h, pf24bit);
  const size_t used = size_t(w) * 3, row = h > 0 ? size_t(fresh.RowBytes()) : 0;
  if (row > used)
    for (int y = 0; y < h; ++y) std::memset(fresh.ScanLine(y) + used, 0, row - used);
  into.Swap(fresh);
}

}  // namespace pixels

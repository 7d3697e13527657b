// A picture bound as 24-bit rows, the way every pixel loop of the core takes one (effects,
// turns, colour conversions), and the memory those loops build into.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/TBitmap.h"
#include "image/U_fast_bitmap.h"

namespace pixels {

// Row y of a 24-bit picture starts at first + y * stride (stride negative bottom-up).
struct Rows {
  uint8_t* first = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  uint8_t* row(int y) const { return first + ptrdiff_t(y) * stride; }
};

// Binds a picture as every effect does (it becomes 24 bits per pixel). A picture with no
// rows or no columns has nothing to change: its Rows are empty and the picture is left alone.
inline Rows bind(TBitmap& picture) {
  Rows r;
  if (picture.Width() <= 0 || picture.Height() <= 0) return r;
  TFast_bitmap fb;
  fb.attach(picture);
  r.first = fb.first_row;
  r.stride = fb.row_stride;
  r.width = fb.width;
  r.height = fb.height;
  return r;
}

inline bool empty(const TBitmap& picture) { return picture.Width() <= 0 || picture.Height() <= 0; }


// The destination that turns and reductions build into before it is swapped with the
// picture; kept between commands so its pages are not touched fresh each time.
TBitmap& scratch_bitmap();

// Gives `into` new memory for a w x h 24-bit picture whose every pixel the caller then
// writes: the pixels are not filled first (SetSize would paint 72 MB white on a 6000 x 4000
// picture, all of it overwritten), only each row's padding is zeroed, as SetSize leaves it.
void fresh_unfilled_24bit(TBitmap& into, int w, int h);

}  // namespace pixels

// Cropping: only a rectangle of the picture kept.
#pragma once
#include "image/TBitmap.h"
#include "image/picture_rect.h"

namespace effects {

// result := the pixels of `source` in `part` (kept within the source first), 24 bits per
// pixel; `source` is only read and must not be `result`. Throws EBitmapError when nothing
// of `part` lies in the source.
void recadrer_depuis(TBitmap& source, const picture_rect& part, TBitmap& result);

}  // namespace effects

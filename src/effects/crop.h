// Cropping: only a rectangle of the picture kept.
#pragma once
#include <string>

#include "image/TBitmap.h"
#include "image/picture_rect.h"

namespace effects {

// result := the pixels of `source` in `part` (kept within the source first), 24 bits per
// pixel; `source` is only read and must not be `result`. Throws EBitmapError when nothing
// of `part` lies in the source.
void recadrer_depuis(TBitmap& source, const picture_rect& part, TBitmap& result);

// ondrelle-cli's zone: "LxH+X+Y" (or with "×"), L x H pixels from column X and row Y, "+X+Y"
// optional (from the top left corner). False for anything else or a zero side. What lies
// outside the picture is cut off when the zone is applied.
bool parse_crop_request(const std::string& text, picture_rect& out);

}  // namespace effects

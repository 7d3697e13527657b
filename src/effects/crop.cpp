#include "effects/crop.h"

#include <cstring>

#include "effects/effect_support.h"

namespace effects {

void recadrer_depuis(TBitmap& source, const picture_rect& part, TBitmap& result) {
  const picture_rect r = clip_selection(part, source.Width(), source.Height());
  if (r.empty()) throw EBitmapError("empty picture");
  const Rows src = bind(source);
  TBitmap made;
  fresh_unfilled_24bit(made, r.width(), r.height());
  const Rows dst = bind(made);
  // Destination row y is source row r.top + y from column r.left.
  for (int y = 0; y < dst.height; ++y)
    std::memcpy(dst.row(y), src.row(r.top + y) + 3 * size_t(r.left), 3 * size_t(dst.width));
  result.Swap(made);
}

}  // namespace effects

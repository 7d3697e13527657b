/*
 * Copies a rectangle of a picture into a new 24-bit picture, and reads crop requests written as a
 * width, an "x", "X" or "×", and a height, optionally followed by +x+y. recadrer_depuis clips the
 * rectangle to the source, builds the copy in a local picture and only then swaps it into
 * `result`, so a failed allocation leaves `result` as it was.
 */
#include "effects/crop.h"

#include <cstring>

#include "effects/effect_support.h"
#include "effects/number_text.h"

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

namespace {

// Sides and offsets below a billion: their sums stay within 32 bits.
constexpr int64_t most = 999999999;

// The value is narrowed to 32 bits only after read_whole_number has bounded it by `most`.
bool read_whole(const std::string& text, size_t& at, int32_t& out) {
  int64_t v = 0;
  if (!read_whole_number(text, at, most, v)) return false;
  out = int32_t(v);
  return true;
}

}  // namespace

bool parse_crop_request(const std::string& text, picture_rect& out) {
  size_t at = 0;
  int32_t w = 0, h = 0, x = 0, y = 0;
  if (!read_whole(text, at, w)) return false;
  if (text.compare(at, 1, "x") == 0 || text.compare(at, 1, "X") == 0) at += 1;
  else if (text.compare(at, 2, "\xC3\x97") == 0) at += 2;  // "×" in UTF-8
  else return false;
  if (!read_whole(text, at, h)) return false;
  // Without an offset the text must end right after the height; "10x5+3+2" builds the rectangle
  // from 3, 2, 13 and 7.
  if (at < text.size()) {
    if (text[at++] != '+' || !read_whole(text, at, x)) return false;
    if (at >= text.size() || text[at++] != '+' || !read_whole(text, at, y)) return false;
    if (at != text.size()) return false;
  }
  if (w < 1 || h < 1) return false;
  out = {x, y, x + w, y + h};
  return true;
}

}  // namespace effects

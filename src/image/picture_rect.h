// A rectangle of picture pixels, as a selection holds it. Portable.
#pragma once
#include <cstdint>

// Picture pixels [left, right) x [top, bottom).
struct picture_rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const picture_rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// The rectangle kept within a W x H picture; empty when nothing of it is left.
inline picture_rect clip_selection(const picture_rect& s, int32_t W, int32_t H) {
  picture_rect c{s.left > 0 ? s.left : 0, s.top > 0 ? s.top : 0, s.right < W ? s.right : W, s.bottom < H ? s.bottom : H};
  if (c.empty()) return {};
  return c;
}

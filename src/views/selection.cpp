/*
 * Maps between the picture's pixel grid and the screen rectangle it is drawn in, and turns mouse
 * positions into selection edits. picture_pixel_at goes from screen to picture through
 * picture_index_at. selection_on_screen goes the other way through first_offset_showing, which
 * inverts nearest-centre sampling. selection_part_at classifies a press against the on-screen
 * rectangle, and drag_selection applies the drag that press started, in picture pixels.
 */
#include "views/selection.h"

#include <algorithm>

#include "views/view_scaling.h"

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// The first screen offset (from the rectangle's side) that shows picture index i, for a
// rectangle `shown` pixels wide over `picture` pixels: the smallest u with
// floor((u + 1/2) * picture / shown) >= i, that is u >= i * shown / picture - 1/2.
int64_t first_offset_showing(int64_t i, int64_t shown, int32_t picture) {
  if (i <= 0) return 0;
  if (i >= picture) return shown;
  // ceil((2 i shown - picture) / (2 picture)), in integers.
  const int64_t num = 2 * i * shown - picture, den = 2 * int64_t(picture);
  return num <= 0 ? 0 : (num + den - 1) / den;
}

}  // namespace

picture_pixel picture_pixel_at(const view_rect64& image, int32_t W, int32_t H, int64_t x, int64_t y) {
  if (W <= 0 || H <= 0 || image.width() <= 0 || image.height() <= 0) return {};
  // A point outside the rectangle is clamped to its border pixels first, so dragging past an edge
  // still names the first or last picture pixel.
  const int64_t u = std::min(std::max<int64_t>(x - image.left, 0), image.width() - 1);
  const int64_t v = std::min(std::max<int64_t>(y - image.top, 0), image.height() - 1);
  return {clamp(picture_index_at(u, image.width(), W), 0, W - 1), clamp(picture_index_at(v, image.height(), H), 0, H - 1)};
}

view_rect64 selection_on_screen(const view_rect64& image, int32_t W, int32_t H, const picture_rect& s) {
  if (W <= 0 || H <= 0) return {};
  // Right and bottom are exclusive picture indices, so they map to the first screen pixel of the
  // next picture pixel. An index of W maps to the full width.
  return {image.left + first_offset_showing(s.left, image.width(), W),
          image.top + first_offset_showing(s.top, image.height(), H),
          image.left + first_offset_showing(s.right, image.width(), W),
          image.top + first_offset_showing(s.bottom, image.height(), H)};
}

selection_part selection_part_at(const view_rect64& r, int64_t x, int64_t y, int32_t grip) {
  auto near = [grip](int64_t a, int64_t b) { return a - b <= grip && b - a <= grip; };
  const int64_t mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  // Right and bottom are tested against right - 1 and bottom - 1, the last pixels inside the
  // half-open rectangle.
  const bool l = near(x, r.left), rt = near(x, r.right - 1), t = near(y, r.top), b = near(y, r.bottom - 1);
  // Corners are tested before the edge middles, so where both lie within grip, as on a small
  // rectangle, the corner handle wins.
  if (l && t) return selection_part::top_left;
  if (rt && t) return selection_part::top_right;
  if (l && b) return selection_part::bottom_left;
  if (rt && b) return selection_part::bottom_right;
  if (l && near(y, my)) return selection_part::left;
  if (rt && near(y, my)) return selection_part::right;
  if (t && near(x, mx)) return selection_part::top;
  if (b && near(x, mx)) return selection_part::bottom;
  if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return selection_part::inside;
  return selection_part::none;
}

picture_rect drag_selection(const selection_drag& d, picture_pixel now, int32_t W, int32_t H) {
  // A point off the picture acts as the nearest border pixel.
  now = {clamp(now.x, 0, W - 1), clamp(now.y, 0, H - 1)};
  picture_rect r = d.before;
  using P = selection_part;
  switch (d.part) {
    case P::none:
      // The +1 makes both pixels inclusive. For example, start (5,5) and now (2,8) give left 2,
      // top 5, right 6, bottom 9.
      return {std::min(d.start.x, now.x), std::min(d.start.y, now.y), std::max(d.start.x, now.x) + 1,
              std::max(d.start.y, now.y) + 1};
    case P::inside: {
      // The offset is clamped so the moved rectangle stays within 0..W. With left 10, right 30 and
      // W 40, a drag of +15 moves it only 10.
      const int32_t dx = clamp(now.x - d.start.x, -r.left, W - r.right);
      const int32_t dy = clamp(now.y - d.start.y, -r.top, H - r.bottom);
      return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    default: break;
  }
  const bool moves_left = d.part == P::left || d.part == P::top_left || d.part == P::bottom_left;
  const bool moves_right = d.part == P::right || d.part == P::top_right || d.part == P::bottom_right;
  const bool moves_top = d.part == P::top || d.part == P::top_left || d.part == P::top_right;
  const bool moves_bottom = d.part == P::bottom || d.part == P::bottom_left || d.part == P::bottom_right;
  // Each edge is clamped one pixel short of the opposite edge, so a handle dragged past it stops
  // there rather than flipping the rectangle.
  if (moves_left) r.left = clamp(now.x, 0, r.right - 1);
  if (moves_right) r.right = clamp(now.x + 1, r.left + 1, W);
  if (moves_top) r.top = clamp(now.y, 0, r.bottom - 1);
  if (moves_bottom) r.bottom = clamp(now.y + 1, r.top + 1, H);
  return r;
}

std::wstring selection_text(const picture_rect& s) {
  return L"S\u00e9lection (" + std::to_wstring(s.width()) + L"," + std::to_wstring(s.height()) + L") en pixels";
}

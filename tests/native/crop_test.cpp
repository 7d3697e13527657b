// Cropping keeps exactly the pixels of the rectangle, edges and corners included, from a
// picture of any pixel format, and refuses a rectangle with nothing in the picture.
#include "effects/crop.h"

#include <gtest/gtest.h>

#include "image/U_fast_bitmap.h"

namespace {

// Multiplies x and y by two constants and keeps the low 24 bits, so each pixel's colour depends on
// both its column and its row.
uint32_t colour_at(int x, int y) { return (uint32_t(x) * 2654435761u + uint32_t(y) * 40503u) & 0xFFFFFF; }

TEST(crop, keeps_exactly_the_rectangle_clipped_to_the_picture) {
  const int W = 13, H = 9;
  // Rectangles read as left, top, right, bottom; several run past an edge or start below zero, so
  // the expected size comes from clip_selection.
  const picture_rect cases[] = {{0, 0, W, H}, {0, 0, 1, 1}, {W - 1, H - 1, W, H}, {3, 2, 11, 7}, {12, 0, 13, 9},
                                {-4, -4, 2, 3}, {10, 5, 99, 99}};
  for (TPixelFormat format : {pf24bit, pf8bit, pf32bit})
    for (const picture_rect& r : cases) {
      TBitmap picture, result;
      picture.SetPixelFormat(pf24bit);
      picture.SetSize(W, H);
      {
        TFast_bitmap f;
        f.attach(picture);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) f.set_pixel(x, y, format == pf8bit ? colour_at(x % 4, y % 4) : colour_at(x, y));
      }
      picture.SetPixelFormat(format);
      effects::recadrer_depuis(picture, r, result);
      const picture_rect kept = clip_selection(r, W, H);
      ASSERT_EQ(result.Width(), kept.width());
      ASSERT_EQ(result.Height(), kept.height());
      EXPECT_EQ(result.PixelFormat(), pf24bit);
      TFast_bitmap f;
      f.attach(result);
      for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) {
          const int sx = kept.left + x, sy = kept.top + y;
          // Each result pixel is checked against the source pixel offset by the kept rectangle's
          // corner.
          ASSERT_EQ(f.get_pixel(x, y), format == pf8bit ? colour_at(sx % 4, sy % 4) : colour_at(sx, sy))
              << x << "," << y << " of " << r.left << "," << r.top << " format " << format;
        }
    }
}

TEST(crop, a_rectangle_outside_the_picture_is_refused_and_nothing_changes) {
  TBitmap picture, result;
  picture.SetSize(5, 4);
  result.SetSize(2, 2);
  // One rectangle starts at the right edge, one has no width, one lies wholly above and left.
  for (const picture_rect r : {picture_rect{5, 0, 9, 4}, picture_rect{0, 0, 0, 4}, picture_rect{-3, -3, 0, 0}}) {
    EXPECT_THROW(effects::recadrer_depuis(picture, r, result), EBitmapError);
    // The result keeps its earlier 2 x 2 size, so a refused crop leaves it untouched.
    EXPECT_EQ(result.Width(), 2);
  }
}

}  // namespace

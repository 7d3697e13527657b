// Which picture pixel each screen pixel of the image view shows.
#include "views/view_scaling.h"

#include <gtest/gtest.h>

#include <memory>

#include "image/U_fast_bitmap.h"

namespace {

// A picture whose pixel (x, y) has the colour x + 256 * y (red = column, green = row).
std::unique_ptr<TBitmap> numbered(int w, int h, TPixelFormat format) {
  auto owned = std::make_unique<TBitmap>();
  // The picture is filled while in 24 bits and only then converted at the end, so every format
  // starts from the same numbered colours.
  TBitmap& b = *owned;
  b.SetSize(w, h);
  b.SetPixelFormat(pf24bit);
  TFast_bitmap fb;
  fb.attach(b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fb.set_pixel(x, y, uint32_t(x) | uint32_t(y) << 8);
  b.SetPixelFormat(format);
  return owned;
}
int column_of(uint32_t bgrx) { return int((bgrx >> 16) & 0xFF); }  // red is the third byte
int row_of(uint32_t bgrx) { return int((bgrx >> 8) & 0xFF); }

struct scaled {
  view_box visible;
  std::vector<uint32_t> pixels;
  int width() const { return visible.right - visible.left; }
  // pixels holds only the visible box, row after row. Client (x, y) is shifted by the box's
  // top-left corner, so a point outside the box indexes outside the vector.
  uint32_t at(int x, int y) const {  // client coordinates
    return pixels[size_t(y - visible.top) * size_t(width()) + size_t(x - visible.left)];
  }
};
scaled scale(const TBitmap& b, int cw, int ch, double zoom) {
  // The placement is the whole zoomed picture in client coordinates and may reach far outside the
  // client area. visible_part clips it, and the buffer is sized to that clipped box only.
  const view_rect64 r = image_placement(cw, ch, b.Width(), b.Height(), zoom);
  scaled s;
  s.visible = visible_part(r, cw, ch);
  s.pixels.resize(size_t(s.width()) * size_t(s.visible.bottom - s.visible.top));
  // The refusal is checked here rather than asserted, so the helper still returns and the caller's
  // checks report too.
  EXPECT_TRUE(scale_nearest(b, r, s.visible, s.pixels.data()));
  return s;
}

TEST(ViewScaling, NearestToEachPixelCentre) {
  // Each expected value is the picture pixel under a screen pixel's centre, (2i + 1) * size / (2 *
  // shown) rounded down. For example, (2*0 + 1) * 800 / 800 = 1 and (2*7 + 1) * 4 / 16 = 3.75,
  // which gives 3.
  EXPECT_EQ(picture_index_at(0, 400, 800), 1);    // half size: odd columns
  EXPECT_EQ(picture_index_at(399, 400, 800), 799);
  EXPECT_EQ(picture_index_at(0, 8, 4), 0);        // double size: each column twice
  EXPECT_EQ(picture_index_at(1, 8, 4), 0);
  EXPECT_EQ(picture_index_at(2, 8, 4), 1);
  EXPECT_EQ(picture_index_at(7, 8, 4), 3);
  // Here (2^46 + 1) * 5 / 2^47 is just over 2.5, which gives 2. The product overflows 32 bits, so
  // the function must work in 64 bits.
  EXPECT_EQ(picture_index_at(int64_t(1) << 45, int64_t(1) << 46, 5), 2);  // the middle at any size
}

TEST(ViewScaling, DoubleSizeRepeatsEveryPixelTwice) {
  const auto b = numbered(4, 3, pf24bit);
  // The picture is 8 x 6 once zoomed, centred in 20 x 10: (20 - 8) / 2 = 6 and (10 - 6) / 2 = 2.
  const scaled s = scale(*b, 20, 10, 2.0);  // rectangle (6, 2) to (14, 8)
  EXPECT_EQ(s.visible, (view_box{6, 2, 14, 8}));
  for (int y = 2; y < 8; ++y)
    for (int x = 6; x < 14; ++x) {
      EXPECT_EQ(column_of(s.at(x, y)), (x - 6) / 2) << x << "," << y;
      EXPECT_EQ(row_of(s.at(x, y)), (y - 2) / 2) << x << "," << y;
      EXPECT_EQ(s.at(x, y) >> 24, 0u);
    }
}

TEST(ViewScaling, CutPictureShowsItsMiddle) {
  const auto b = numbered(200, 100, pf32bit);  // also 32 bits per pixel
  const scaled s = scale(*b, 100, 50, 4.0);        // 800 x 400 in 100 x 50
  EXPECT_EQ(s.visible, (view_box{0, 0, 100, 50}));
  // Column 100 of the picture starts at the view's centre, row 50 likewise.
  EXPECT_EQ(column_of(s.at(50, 25)), 100);
  EXPECT_EQ(column_of(s.at(49, 25)), 99);
  EXPECT_EQ(row_of(s.at(50, 25)), 50);
  EXPECT_EQ(row_of(s.at(50, 24)), 49);
  EXPECT_EQ(column_of(s.at(0, 0)), 87);  // 50 pixels left of the centre: 12.5 columns
}

TEST(ViewScaling, HugeZoomAndOtherFormats) {
  const auto b = numbered(4, 4, pf24bit);
  // The zoomed rectangle is astronomically large. Its centre still falls between picture columns 1
  // and 2 at client x 500, and between rows 1 and 2 at client y 350.
  const scaled s = scale(*b, 1000, 700, 1e300);
  EXPECT_EQ(s.visible, (view_box{0, 0, 1000, 700}));
  EXPECT_EQ(column_of(s.at(0, 0)), 1);
  EXPECT_EQ(column_of(s.at(499, 0)), 1);
  EXPECT_EQ(column_of(s.at(500, 0)), 2);
  EXPECT_EQ(row_of(s.at(0, 349)), 1);
  EXPECT_EQ(row_of(s.at(0, 350)), 2);

  const auto palette = numbered(4, 4, pf8bit);
  uint32_t out[16];
  // Palette pictures are refused by nearest scaling, even though area averaging accepts pf8bit and
  // pf1bit below.
  EXPECT_FALSE(scale_nearest_reads(*palette));
  EXPECT_FALSE(scale_nearest(*palette, {0, 0, 4, 4}, {0, 0, 4, 4}, out));
  // The rectangle ends at x = -2, left of the client area, so nothing is visible and the box is
  // all zeros.
  EXPECT_EQ(visible_part({-10, -10, -2, 5}, 100, 100), view_box{});
}

}  // namespace

// ---- Area averaging ------------------------------------------------------------------

namespace {

std::unique_ptr<TBitmap> checkerboard(int w, int h, TPixelFormat format) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->SetPixelFormat(pf24bit);
  TFast_bitmap fb;
  fb.attach(*b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fb.set_pixel(x, y, (x + y) % 2 ? 0xFFFFFF : 0);
  b->SetPixelFormat(format);
  return b;
}

TEST(AreaAverage, CheckerboardHalvedIsMidGreyInEveryFormat) {
  for (TPixelFormat f : {pf24bit, pf32bit, pf8bit, pf1bit}) {
    const auto b = checkerboard(64, 48, f);
    std::vector<uint32_t> out;
    ASSERT_TRUE(scale_area_average(*b, 32, 24, out)) << int(f);
    for (uint32_t p : out) ASSERT_EQ(p, 0x808080u) << int(f);  // 127.5 rounds up
  }
}

TEST(AreaAverage, FractionalCoverageWeighsEachPixelByItsPart) {
  // One row 0, 30, 60: shown on 2 pixels, each covers 1.5 pixels:
  // (0 + 30/2) / 1.5 = 10 and (30/2 + 60) / 1.5 = 50.
  TBitmap b;
  b.SetSize(3, 1);
  b.SetPixelFormat(pf24bit);
  TFast_bitmap fb;
  fb.attach(b);
  for (int x = 0; x < 3; ++x) fb.set_pixel(x, 0, uint32_t(30 * x));
  std::vector<uint32_t> out;
  ASSERT_TRUE(scale_area_average(b, 2, 1, out));
  EXPECT_EQ(out[0] >> 16, 10u);  // red is the third byte
  EXPECT_EQ(out[1] >> 16, 50u);
}

TEST(AreaAverage, SameSizeIsACopyAndAUniformPictureStaysUniform) {
  const auto n = numbered(40, 30, pf24bit);
  std::vector<uint32_t> out;
  ASSERT_TRUE(scale_area_average(*n, 40, 30, out));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(out[size_t(y) * 40 + x], uint32_t(x) << 16 | uint32_t(y) << 8);
  TBitmap grey;
  grey.SetSize(997, 13);
  grey.SetPixelFormat(pf24bit);
  TFast_bitmap fb;
  fb.attach(grey);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 997; ++x) fb.set_pixel(x, y, 0x7B7B7B);
  // 997 / 101 and 13 / 5 are not whole numbers, so every output pixel mixes fractional parts. Each
  // one must still come back as exactly 0x7B per channel.
  ASSERT_TRUE(scale_area_average(grey, 101, 5, out));
  for (uint32_t p : out) ASSERT_EQ(p, 0x7B7B7Bu);
  EXPECT_FALSE(scale_area_average(grey, 0, 5, out));
  TBitmap empty;
  EXPECT_FALSE(scale_area_average(empty, 10, 5, out));
}

}  // namespace

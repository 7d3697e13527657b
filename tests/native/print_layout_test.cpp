#include "image/print_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/U_fast_bitmap.h"

namespace {

struct layout_case {
  int a, b, W, H;  // printable page, picture
  int case_number;
  bool turned;
  int left, top, width, height;
};

TEST(print_layout, box_and_turn_for_each_page_and_picture_shape) {
  const layout_case cases[] = {
      // portrait page 4800 × 6600
      {4800, 6600, 400, 300, 1, true, 480, 660, 3840, 5280},
      {4800, 6600, 300, 400, 2, false, 480, 660, 3840, 5280},
      {4800, 6600, 500, 500, 2, false, 480, 660, 3840, 5280},  // square counts as portrait
      {4800, 6600, 1000, 100, 1, true, 480, 660, 3840, 5280},
      // landscape page 6600 × 4800
      {6600, 4800, 300, 400, 4, true, 660, 480, 5280, 3840},
      {6600, 4800, 400, 300, 3, false, 660, 480, 5280, 3840},
      {6600, 4800, 500, 500, 4, true, 660, 480, 5280, 3840},
      // a square page is landscape: a square picture is turned on it
      {5000, 5000, 500, 500, 4, true, 500, 500, 4000, 4000},
      {5000, 5000, 600, 500, 3, false, 500, 500, 4000, 4000},
      // halves go to the even neighbour: 13 × 24 / 16 = 19.5 → 20, 13 × 40 / 16 = 32.5 → 32
      {16, 24, 300, 400, 2, false, 1, 2, 13, 20},
      {16, 40, 300, 400, 2, false, 1, 4, 13, 32},
      // case 4 rounds the width the same way: 13 × 40 / 16 = 32.5 → 32, 13 × 56 / 16 = 45.5 → 46
      {40, 16, 300, 400, 4, true, 4, 1, 32, 13},
      {56, 16, 300, 400, 4, true, 5, 1, 46, 13},
      // a page without area prints nothing
      {0, 6600, 400, 300, 0, false, 0, 0, 0, 0},
      {4800, 0, 400, 300, 0, false, 0, 0, 0, 0},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.a << "x" << c.b << " picture " << c.W << "x" << c.H);
    const print_layout p = compute_print_layout(c.a, c.b, c.W, c.H);
    EXPECT_EQ(p.case_number, c.case_number);
    EXPECT_EQ(p.turned, c.turned);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
  }
}

TEST(print_layout, box_keeps_page_proportions_on_large_pages) {
  // Products of page sides beyond 32 bits stay exact.
  const print_layout p = compute_print_layout(60000, 90000, 10, 20);
  EXPECT_EQ(p.width, 48000);
  EXPECT_EQ(p.height, 72000);
  EXPECT_EQ(p.left, 6000);
  EXPECT_EQ(p.top, 9000);
}

uint32_t colour_at(int x, int y) { return uint32_t(x * 7 + 1) | uint32_t(y * 13 + 3) << 8 | uint32_t(x ^ y) << 16; }

void fill(TBitmap& b, int W, int H) {
  b.SetSize(W, H);
  TFast_bitmap f;
  f.attach(b);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) f.set_pixel(x, y, colour_at(x, y));
}

TEST(print_layout, quarter_turn_copy_turns_clockwise_without_mirroring) {
  for (auto [W, H] : {std::pair{5, 3}, {1, 4}, {4, 1}, {7, 7}}) {
    SCOPED_TRACE(testing::Message() << W << "x" << H);
    TBitmap picture, turned;
    fill(picture, W, H);
    quarter_turn_copy(picture, turned);
    ASSERT_EQ(turned.Width(), H);
    ASSERT_EQ(turned.Height(), W);
    EXPECT_EQ(turned.PixelFormat(), pf24bit);
    TFast_bitmap t;
    t.attach(turned);
    // The top-left corner goes to the top-right: a turn, not a mirror.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(t.get_pixel(H - 1 - y, x), colour_at(x, y)) << x << "," << y;
  }
}

TEST(print_layout, four_quarter_turns_give_the_picture_back_from_any_format) {
  TBitmap picture;
  fill(picture, 6, 4);
  TBitmap original;
  original.Assign(picture);
  picture.SetPixelFormat(pf32bit);
  TBitmap a, b;
  quarter_turn_copy(picture, a);
  quarter_turn_copy(a, b);
  quarter_turn_copy(b, a);
  quarter_turn_copy(a, b);
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(0, std::memcmp(b.ScanLine(y), original.ScanLine(y), 18)) << y;
}

}  // namespace
